#!/usr/bin/env bash
# Runs a command with a private, unlocked Secret Service on the current D-Bus session.
# Its keyring lives in a throw-away home folder, never the user's own.
set -euo pipefail
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT

eval "$(printf 'test' | HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/.local/share" \
    gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

"$@"
