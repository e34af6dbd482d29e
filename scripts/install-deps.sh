#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, and any
# named as arguments, skipping those already present.
set -euo pipefail

packages=(
    cmake ninja-build g++ mold pkg-config
    qt6-base-dev qt6-websockets-dev qt6-multimedia-dev qt6-httpserver-dev
    qcoro-qt6-dev qtkeychain-qt6-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
    pulseaudio
    libprotobuf-dev protobuf-compiler
    libsqlite3-dev zlib1g-dev
    fonts-liberation fonts-noto-color-emoji
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    gnome-keyring dbus dbus-bin openssl
    xvfb libxcb-damage0-dev
    python3
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
