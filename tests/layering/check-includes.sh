#!/usr/bin/env bash
# Fails when a folder includes a folder above it: the code depends one way only,
# shell -> windows -> theme, preferences, store -> infrastructure -> protocol -> domain -> platform.
set -uo pipefail
root=${1:?source root}
cd "$root" || exit 2

# folder, then the include prefixes it must never use
rules=(
    "platform|domain/ protocol/ infrastructure/ app/"
    "domain|protocol/ infrastructure/ app/"
    "protocol|infrastructure/ app/"
    "infrastructure|app/"
    "app/store|app/theme/ app/preferences/ app/windows/ app/shell/"
    "app/preferences|app/store/ app/windows/ app/shell/"
    "app/theme|app/store/ app/preferences/ app/windows/ app/shell/"
    "app/windows|app/shell/"
)

status=0
for rule in "${rules[@]}"; do
    folder=${rule%%|*}
    for banned in ${rule#*|}; do
        if hits=$(grep -rnE "^#include \"$banned" "$folder" --include='*.h' --include='*.cpp'); then
            printf '%s must not include %s:\n%s\n' "$folder" "$banned" "$hits"
            status=1
        fi
    done
done
exit $status
