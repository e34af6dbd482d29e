#!/usr/bin/env bash
# Start-up benchmark: the time from exec to the final pixels of the first window, timed from
# outside the program: zav_first_window_timer execs it on a private X server (Xvfb, no window
# manager) and watches the screen's damage until the window has stopped changing. With it,
# the program's processor time (all threads, user and system) and resident memory at that
# moment.
#
# The program (as a user starts it: its sign-in window, mock service) runs interleaved with
# a bare Qt window program and one with a label and a field, which also loads the fonts as
# the sign-in window does: each round starts each of the three once, in an order that
# rotates from round to round, so that a busy moment of the machine falls on all of them
# alike. A first round warms the disk cache and is not counted. Each program keeps its home
# folder from run to run, as a user's does, in a private D-Bus session. Printed: the
# medians, and for each program the median of its ratios to the bare window's run of the
# same round, which a busy machine disturbs less than the medians themselves.
#
# Usage: bench/startup/measure-startup.sh [build folder] [runs]
# ZAV_BENCH_DISPLAY names the private X server's display number (else the first free one).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$root/build}
runs=${2:-21}
timer="$build_dir/bench/startup/zav_first_window_timer"
labels=("bare window" "text window" "murvale")
programs=("$build_dir/bench/startup/zav_bare_window" "$build_dir/bench/startup/zav_bare_text_window"
    "$build_dir/app/shell/murvale")

if ! command -v Xvfb >/dev/null; then
    echo "start-up: no Xvfb (scripts/install-deps.sh installs it): nothing measured"
    exit 0
fi

work=$(mktemp -d)
xvfb_pid=
bus_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

if [ -n "${ZAV_BENCH_DISPLAY:-}" ]; then
    Xvfb ":$ZAV_BENCH_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    number=$ZAV_BENCH_DISPLAY
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$number" ] && break
        sleep 0.1
    done
    # On a display already taken the socket is another server's, and so is the lock file,
    # which names the server's process: the programs would be timed on someone else's screen.
    if [ "$(tr -d ' ' <"/tmp/.X$number-lock" 2>/dev/null)" != "$xvfb_pid" ]; then
        echo "start-up: display :$number is taken; name a free one in ZAV_BENCH_DISPLAY" >&2
        exit 1
    fi
else
    # Xvfb writes the number of the display it found free once it accepts connections.
    mkfifo "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 10 number <"$work/display"
fi
export DISPLAY=":$number"

# A desktop's session bus, with nothing on it.
{ read -r bus_address && read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 \
    2> >(grep -v 'fd limit' >&2))

# run INDEX: one start of that program; appends its figures to its file.
run() {
    local index=$1 home="$work/home-$1"
    mkdir -p "$home"
    # The runtime folder goes with the session, as the program's instance socket in it does.
    rm -rf "$home/runtime" && mkdir -m 700 "$home/runtime"
    if ! env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/runtime" \
        DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$bus_address" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
        "$timer" "${programs[$index]}" >>"$work/figures-$index"; then
        echo "start-up: ${labels[$index]}: not measured" >&2
        exit 1
    fi
}

for round in $(seq 0 "$runs"); do
    for step in 0 1 2; do
        run $(((round + step) % 3))
    done
    if [ "$round" -eq 0 ]; then
        rm -f "$work"/figures-*
    fi
done

python3 - "$work" "$runs" "${labels[@]}" <<'PYTHON'
import statistics, sys
work, runs, labels = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
# One row per round: time to the final pixels (µs), processor time then (µs), resident kB.
runs_of = []
for index in range(len(labels)):
    with open(f"{work}/figures-{index}") as lines:
        runs_of.append([[int(value) for value in line.split()] for line in lines])
bare = runs_of[0]
print(f"first window's final pixels after exec, X11 (Xvfb, no window manager), {runs} interleaved rounds;")
print("medians, and the median of each round's ratio to the bare window's run of the same round:")
for label, rows in zip(labels, runs_of):
    time, processor, resident = (statistics.median(row[column] for row in rows) for column in range(3))
    time_ratio = statistics.median(row[0] / base[0] for row, base in zip(rows, bare))
    processor_ratio = statistics.median(row[1] / base[1] for row, base in zip(rows, bare))
    print(f"{label:12} {time / 1000:6.1f} ms ({time_ratio:4.2f}x), processor {processor / 1000:6.1f} ms "
          f"({processor_ratio:4.2f}x), resident {resident:6.0f} kB")
PYTHON
