#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Headless: the tests that need a
# real X server start their own Xvfb.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh" "$@"
export QT_QPA_PLATFORM=offscreen
cd "${CORVANE_BUILD_DIR:-$here/build}"
ctest --output-on-failure -j"$(nproc)" --timeout 600
