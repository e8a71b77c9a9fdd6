#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench) when needed and runs them one after the
# other, as one table. Each figure stands beside a baseline measured in the same run.
#
#   bench/run_all.sh                    every benchmark
#   bench/run_all.sh bench_output ...   only those named
#
# QT_QPA_PLATFORM is left alone when set; otherwise the benchmarks run offscreen.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BENCH_BUILD:-$root/build-bench}"
all=(bench_output bench_console bench_startup bench_python bench_scripts bench_snapshots bench_soak bench_threads bench_process bench_interrupt bench_terminal bench_completion bench_reply bench_find)
if [ "$#" -gt 0 ]; then selected=("$@"); else selected=("${all[@]}"); fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DPython_EXECUTABLE=/usr/bin/python3 -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target "${selected[@]}" -j"$(nproc)" >/dev/null

build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
echo "Corvane benchmarks | cores: $(nproc) | build: ${build_type:-?} | load average: $(cut -d' ' -f1-3 /proc/loadavg) | $(date '+%Y-%m-%d %H:%M')"
printf '%-54s | %16s | %16s | %8s | %s\n' figure value baseline ratio goal
printf '%.0s-' $(seq 1 130); echo

export CORVANE_BENCH_NO_HEADER=1
status=0
for name in "${selected[@]}"; do
  start=$(date +%s.%N)
  if ! "$build/bench/$name"; then
    echo "   $name FAILED"
    status=1
  fi
  awk -v s="$start" -v e="$(date +%s.%N)" -v n="$name" 'BEGIN { printf "   (%s took %.1f s)\n", n, e - s }'
done
exit "$status"
