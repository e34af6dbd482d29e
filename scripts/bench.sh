#!/usr/bin/env bash
# Builds the benchmark programs with optimisation (RelWithDebInfo, into build-rel/ or
# $ZAV_BENCH_BUILD_DIR) and runs every one of them in full. Extra arguments go to each
# program, for example --benchmark_filter=StateChange.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZAV_BENCH_BUILD_DIR:-$root/build-rel}

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir"
# The store's receive benchmark signs in, so the programs run with a Secret Service of their own.
for program in "$build_dir"/bench/zav_*_bench; do
    echo "== $(basename "$program")"
    dbus-run-session -- "$root/scripts/with-keyring.sh" "$program" "$@"
done
