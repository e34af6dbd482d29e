#!/usr/bin/env bash
# Builds the benchmark programs with optimisation (RelWithDebInfo, into build-rel/ or
# $ZAV_BENCH_BUILD_DIR) and runs every one of them in full, then the start-up, signed-in
# memory and long-session memory measurements. Extra arguments go to each benchmark
# program, for example --benchmark_filter=StateChange, and leave the measurements out.
# ZAV_BENCH_CPU names the processors to time on (taskset's list, for example 6): a quiet
# one gives steady figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZAV_BENCH_BUILD_DIR:-$root/build-rel}
pinned=()
if [ -n "${ZAV_BENCH_CPU:-}" ]; then
    pinned=(taskset -c "$ZAV_BENCH_CPU")
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir"
# The store's receive benchmark signs in, so the programs run with a Secret Service of their own.
for program in "$build_dir"/bench/zav_*_bench; do
    echo "== $(basename "$program")"
    dbus-run-session -- "$root/scripts/with-keyring.sh" "${pinned[@]}" "$program" "$@"
done
if [ $# -eq 0 ]; then
    echo "== start-up"
    "${pinned[@]}" "$root/bench/startup/measure-startup.sh" "$build_dir" 21
    echo "== signed-in memory"
    "$root/bench/startup/measure-memory.sh" "$build_dir" 3
    echo "== a long session's memory"
    dbus-run-session -- "$root/scripts/with-keyring.sh" "$build_dir/bench/startup/zav_session_memory" 100000 15
fi
