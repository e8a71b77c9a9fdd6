#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan + libFuzzer) into build-fuzz/ and runs each
# for a while (FUZZ_SECONDS, default 60) on the checked-in seed corpus. Findings land in
# build-fuzz/findings/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# Besides what every build needs, the fuzz targets need clang and its run-time libraries
# (libFuzzer and the sanitizers; apt-get would leave them out as mere recommendations).
"$here/scripts/deps.sh" clang libclang-rt-dev
build="$here/build-fuzz"
cmake -S "$here" -B "$build" -DPython_EXECUTABLE=/usr/bin/python3 -DCORVANE_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(fuzz_words fuzz_cake fuzz_script fuzz_scan_marker fuzz_gate fuzz_sort fuzz_run_line)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
mkdir -p "$build/findings"
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1"
export QT_QPA_PLATFORM=offscreen
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  cp -n "$here/tests/fuzz/corpus/"* "$corpus/" 2>/dev/null || true
  echo "== $t"
  "$build/tests/fuzz/$t" "$corpus" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 \
    -rss_limit_mb=4096 -max_len=4096 -artifact_prefix="$build/findings/$t-" -print_final_stats=1 2>&1 |
    grep -E "^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)" | tail -n 4
done
