#!/usr/bin/env bash
# Memory benchmark: what a large account (5,000 contacts, 100,000 stored messages, one
# conversation open) costs the signed-in program over a small one (one contact, no
# history), beside the plain bytes of what the program holds of it: the 5,000 contacts and
# the open conversation's page, in plain C++ structures. The history stays in its file; a
# run with the 5,000 contacts and no history tells which part of the cost comes with the
# file. Peak (VmHWM) and settled (VmRSS) resident memory, medians of several runs of the
# real program in real-service mode against the loopback service double; the bare Qt window
# shows what any window costs.
# Usage: bench/startup/measure-memory.sh [build folder] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$root/build}
runs=${2:-5}

# The program keeps its session token in a Secret Service: one of this run's own.
measured=$(dbus-run-session -- "$root/scripts/with-keyring.sh" \
    "$build_dir/bench/startup/zav_signed_in_memory" "$runs" 2> >(grep -v 'fd limit' >&2))

python3 - <<PYTHON
figures = {line.split()[0]: [int(value) for value in line.split()[1:]] for line in """$measured""".splitlines()}
bare_peak, bare_settled = figures["bare-window"]
small_peak, small_settled = figures["murvale-small-account"]
contacts_peak, contacts_settled = figures["murvale-contacts-only"]
peak, settled = figures["murvale"]
plain = figures["plain-data"][0] / 1024
print(f"bare window                          peak {bare_peak:7d} kB, settled {bare_settled:7d} kB")
print(f"murvale, small account               peak {small_peak:7d} kB, settled {small_settled:7d} kB")
print(f"murvale, 5,000 contacts, no history  peak {contacts_peak:7d} kB, settled {contacts_settled:7d} kB")
print(f"murvale, large account               peak {peak:7d} kB, settled {settled:7d} kB")
print(f"large account over small account     peak {peak - small_peak:+7d} kB, settled {settled - small_settled:+7d} kB")
print(f"  with the 5,000 contacts            peak {contacts_peak - small_peak:+7d} kB, settled {contacts_settled - small_settled:+7d} kB")
print(f"  with the 100,000-message history   peak {peak - contacts_peak:+7d} kB, settled {settled - contacts_settled:+7d} kB")
print(f"plain data the program holds (contacts and the open page) {plain:7.0f} kB")
print(f"large account's cost over the plain data: peak {(peak - small_peak) / plain:.1f}x, settled {(settled - small_settled) / plain:.1f}x")
PYTHON
