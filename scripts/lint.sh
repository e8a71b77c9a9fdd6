#!/usr/bin/env bash
# Checks formatting (clang-format) and runs clang-tidy over the program sources.
# `scripts/lint.sh --fix` rewrites the formatting instead of only reporting it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
build="${CORVANE_BUILD_DIR:-$here/build}"
[ -f "$build/compile_commands.json" ] || scripts/build.sh
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
else
  clang-format --dry-run --Werror "${sources[@]}"
fi
mapfile -t program < <(git ls-files 'app/*.cpp' 'core/*.cpp' 'ui/*.cpp' 'builds/*.cpp')
run-clang-tidy -quiet -p "$build" "${program[@]}" 2>/dev/null | grep -E "warning:|error:" && exit 1
echo "lint: clean"
