#!/usr/bin/env bash
# Memory benchmark: the resident memory of the signed-in program (real-service mode against
# the loopback service double, 5,000 contacts, 100,000 stored messages, one conversation
# open) beside its yardstick: the bare Qt window program plus the same data held in plain
# C++ structures (the plain side of the domain memory benchmark, 5,000 conversations).
# Peak (VmHWM) and settled (VmRSS) figures are medians of several runs. The program with a
# small account (one contact, no history) shows what the large account's data costs it.
# Usage: bench/startup/measure-memory.sh [build folder] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$root/build}
runs=${2:-5}

# The program keeps its session token in a Secret Service: one of this run's own.
measured=$(dbus-run-session -- "$root/scripts/with-keyring.sh" \
    "$build_dir/bench/startup/zav_signed_in_memory" "$runs" 2> >(grep -v 'fd limit' >&2))
plain_bytes_per_message=$("$build_dir/bench/zav_domain_bench" --benchmark_filter='BM_MemoryPerMessage/5000' \
    --benchmark_format=json | python3 -c \
    'import json, sys; print(json.load(sys.stdin)["benchmarks"][0]["plain_B_per_msg"])')

python3 - "$plain_bytes_per_message" <<PYTHON
import sys
figures = {line.split()[0]: [int(value) for value in line.split()[1:]] for line in """$measured""".splitlines()}
bare_peak, bare_settled = figures["bare-window"]
small_peak, small_settled = figures["murvale-small-account"]
peak, settled = figures["murvale"]
data = float(sys.argv[1]) * 100000 / 1024
print(f"bare window             peak {bare_peak:7d} kB, settled {bare_settled:7d} kB")
print(f"plain data                                   {data:7.0f} kB")
print(f"murvale, small account  peak {small_peak:7d} kB, settled {small_settled:7d} kB")
print(f"murvale, large account  peak {peak:7d} kB, settled {settled:7d} kB")
print(f"ratio to (bare window + data): peak {peak / (bare_peak + data):.2f}, settled {settled / (bare_settled + data):.2f}")
print(f"large account over small account: peak +{peak - small_peak} kB, settled +{settled - small_settled} kB")
PYTHON
