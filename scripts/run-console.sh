#!/usr/bin/env bash
# Installs what is missing, builds, and starts console (arguments go to it).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh"
exec "${CORVANE_BUILD_DIR:-$here/build}/console" "$@"
