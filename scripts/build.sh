#!/usr/bin/env bash
# Configures and builds the project into build/ (or $ZAV_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZAV_BUILD_DIR:-$root/build}
build_type=${ZAV_BUILD_TYPE:-Debug}

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@"
cmake --build "$build_dir"
