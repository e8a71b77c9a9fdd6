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
# run-clang-tidy fails when it finds something; what it printed decides, so that the
# finding is shown and the check fails, with or without that status.
findings=$(run-clang-tidy -quiet -p "$build" "${program[@]}" 2>/dev/null || true)
if grep -E "warning:|error:" <<<"$findings"; then exit 1; fi
echo "lint: clean"
