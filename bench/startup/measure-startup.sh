#!/usr/bin/env bash
# Start-up benchmark: the time from start to the first painted window, and the resident
# memory then, of the program (its sign-in window, mock service) beside a bare Qt window
# program, each the median of several runs on the offscreen platform. The bare window shows
# no text; the text window (a label and a field) also pays for loading the fonts, as the
# program's sign-in window does.
# Usage: bench/startup/measure-startup.sh [build folder] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$root/build}
runs=${2:-15}
agent="$build_dir/tests/shell/libzav_program_agent.so"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {
    local label=$1
    shift
    local times=() memories=()
    for _ in $(seq "$runs"); do
        local home="$work/home"
        rm -rf "$home" && mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
        HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
            XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/runtime" \
            QT_QPA_PLATFORM=offscreen LD_PRELOAD="$agent" ZAV_AGENT_STARTUP_REPORT="$work/report" \
            timeout 30 "$@" >/dev/null 2>&1 || true
        read -r time memory <"$work/report"
        times+=("$time")
        memories+=("$memory")
    done
    local median_time median_memory
    median_time=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    median_memory=$(printf '%s\n' "${memories[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    printf '%-12s first window after %4s ms, resident memory %6s kB\n' "$label" "$median_time" "$median_memory"
}

measure "bare window" "$build_dir/bench/startup/zav_bare_window"
measure "text window" "$build_dir/bench/startup/zav_bare_text_window"
measure "murvale" "$build_dir/app/shell/murvale" --mock
