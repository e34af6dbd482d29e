#!/usr/bin/env bash
# Start-up benchmark: the time from start to the end of the first complete paint of the
# first window (the window and every widget in it painted), and the resident memory then,
# of the program (its sign-in window, mock service) beside a bare Qt window program, each
# the median of several runs. The bare window shows no text; the text window (a label and
# a field) also pays for loading the fonts, as the program's sign-in window does.
#
# It runs on the offscreen platform, then on X11: on the display named by DISPLAY, or else
# on a private Xvfb server when one is installed (scripts/install-deps.sh installs it).
# Usage: bench/startup/measure-startup.sh [build folder] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$root/build}
runs=${2:-15}
agent="$build_dir/tests/shell/libzav_program_agent.so"
work=$(mktemp -d)
xvfb_pid=
bare_time=0
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# measure PLATFORM LABEL PROGRAM [ARGUMENTS...]: prints the medians; the bare window's
# time is kept in bare_time for the ratios of the lines after it.
measure() {
    local platform=$1 label=$2
    shift 2
    local times=() memories=()
    for _ in $(seq "$runs"); do
        local home="$work/home"
        rm -rf "$home" "$work/report" && mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
        HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
            XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/runtime" \
            QT_QPA_PLATFORM="$platform" LD_PRELOAD="$agent" ZAV_AGENT_STARTUP_REPORT="$work/report" \
            timeout 30 "$@" >/dev/null 2>&1 || true
        if [ ! -s "$work/report" ]; then
            echo "$label on $platform: no window was painted" >&2
            return 1
        fi
        read -r time memory <"$work/report"
        times+=("$time")
        memories+=("$memory")
    done
    local median_time median_memory
    median_time=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    median_memory=$(printf '%s\n' "${memories[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    [ "$label" = "bare window" ] && bare_time=$median_time
    printf '%-10s %-12s first complete paint after %4s ms (%5s x bare window), resident memory %6s kB\n' \
        "$platform" "$label" "$median_time" \
        "$(awk -v t="$median_time" -v b="$bare_time" 'BEGIN { printf "%.2f", (b > 0 ? t / b : 0) }')" \
        "$median_memory"
}

measure_on() {
    local platform=$1
    measure "$platform" "bare window" "$build_dir/bench/startup/zav_bare_window"
    measure "$platform" "text window" "$build_dir/bench/startup/zav_bare_text_window"
    measure "$platform" "murvale" "$build_dir/app/shell/murvale" --mock
}

measure_on offscreen

if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    # Xvfb writes the number of the display it found free once it accepts connections.
    mkfifo "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 10 number <"$work/display"
    export DISPLAY=":$number"
fi
if [ -n "${DISPLAY:-}" ]; then
    measure_on xcb
else
    echo "xcb        no X display and no Xvfb: the X11 figures are left out"
fi
