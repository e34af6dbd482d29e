#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. The keychain tests talk to a
# real Secret Service, so the tests run inside a private D-Bus session with an
# unlocked gnome-keyring-daemon of their own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ZAV_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

jobs=$(nproc)
exec dbus-run-session -- "$root/scripts/with-keyring.sh" \
    ctest --test-dir "$build_dir" --output-on-failure --no-tests=error --timeout 300 -j "$jobs" "$@"
