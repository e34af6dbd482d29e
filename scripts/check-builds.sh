#!/usr/bin/env bash
# Builds the whole tree every way it is built, each in its own folder, with warnings as
# errors: a warning that only one compiler, optimisation level or grouping of files raises
# fails here rather than in someone else's build. Names the ways to build as arguments, or
# builds them all:
#   debug           GCC, no optimisation, assertions on (build/, as scripts/test.sh)
#   relwithdebinfo  GCC -O2 with debug information (build-rel/, as scripts/bench.sh)
#   release         GCC -O3 (build-check-release/; scripts/run.sh builds the program this way)
#   files           GCC, each source file compiled on its own (build-check-files/)
#   sanitized       clang with the sanitizers (build-sanitized/, as scripts/test-sanitized.sh)
# Each goes on after another fails; the summary at the end names those that failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

all=(debug relwithdebinfo release files sanitized)
kinds=("$@")
if [ ${#kinds[@]} -eq 0 ]; then
    kinds=("${all[@]}")
fi

# Prints the build folder, then the configure arguments, one a line.
configuration() {
    case $1 in
    debug) printf '%s\n' "$root/build" -DCMAKE_BUILD_TYPE=Debug ;;
    relwithdebinfo) printf '%s\n' "$root/build-rel" -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
    release) printf '%s\n' "$root/build-check-release" -DCMAKE_BUILD_TYPE=Release ;;
    files) printf '%s\n' "$root/build-check-files" -DCMAKE_BUILD_TYPE=Debug -DZAV_UNITY_BUILD=OFF ;;
    sanitized)
        printf '%s\n' "$root/build-sanitized" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 \
            -DZAV_SANITIZE=ON -DZAV_BUILD_BENCHMARKS=OFF
        ;;
    *) return 1 ;;
    esac
}

for kind in "${kinds[@]}"; do
    if ! configuration "$kind" >/dev/null; then
        echo "unknown build '$kind'; the builds are: ${all[*]}" >&2
        exit 2
    fi
done

extra_packages=()
if [[ " ${kinds[*]} " == *" sanitized "* ]]; then
    extra_packages=(clang-14 libclang-rt-14-dev)
fi
"$root/scripts/install-deps.sh" "${extra_packages[@]}" || exit 1

failed=()
for kind in "${kinds[@]}"; do
    mapfile -t settings < <(configuration "$kind")
    build_dir=${settings[0]}
    echo "== $kind ($build_dir)"
    start=$SECONDS
    if cmake -S "$root" -B "$build_dir" -G Ninja -DZAV_WARNINGS_AS_ERRORS=ON "${settings[@]:1}" >/dev/null &&
        cmake --build "$build_dir"; then
        echo "== $kind built without warnings in $((SECONDS - start)) s"
    else
        echo "== $kind FAILED after $((SECONDS - start)) s"
        failed+=("$kind")
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "Failed: ${failed[*]}"
    exit 1
fi
echo "Every build passed: ${kinds[*]}"
