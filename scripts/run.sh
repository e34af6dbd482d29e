#!/usr/bin/env bash
# Installs what is missing, builds an optimised program into its own build folder and
# starts it. The built-in mock service is used unless --real-service is given; with it,
# ZAV2_LOOPBACK_BOOTSTRAP may name a service on this machine. Arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZAV_RUN_BUILD_DIR:-$root/build-release}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZAV_BUILD_TESTS=OFF -DZAV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --target murvale
exec "$build_dir/app/shell/murvale" "$@"
