#!/usr/bin/env bash
# Prints the names of the programs in builds/programs.txt, one a line.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
sed -n 's/^\([^#|][^|]*\)|.*/\1/p' "$here/builds/programs.txt" | sed 's/[[:space:]]*$//'
