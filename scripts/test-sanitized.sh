#!/usr/bin/env bash
# Builds with clang, AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitized/
# (or $ZAV_SANITIZED_BUILD_DIR) and runs every test there, inside a private D-Bus session
# with its own Secret Service like the plain run. Any finding fails the test that made it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZAV_SANITIZED_BUILD_DIR:-$root/build-sanitized}

"$root/scripts/install-deps.sh" clang-14 libclang-rt-14-dev
ZAV_BUILD_DIR="$build_dir" "$root/scripts/build.sh" \
    -DCMAKE_CXX_COMPILER=clang++-14 -DZAV_SANITIZE=ON -DZAV_BUILD_BENCHMARKS=OFF

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# Instrumented code runs several times slower than the plain build: each test gets twice
# the plain run's limit (the codec's fuzzing rounds are the slowest).
# The tests that drive the machine's real sound stack (PulseAudio, GStreamer, Qt's sample
# cache) are left to the plain run: those libraries keep memory past exit that LeakSanitizer
# reports as theirs, and none of it is this program's.
real_sound_tests='^(RealVoiceMedia\.|SystemSoundTest\.TheSoundModuleLoadsOnlyWhenASoundFirstPlays$)'
jobs=$(nproc)
exec dbus-run-session -- "$root/scripts/with-keyring.sh" \
    ctest --test-dir "$build_dir" --output-on-failure --no-tests=error --timeout 600 -j "$jobs" \
    -E "$real_sound_tests" "$@"
