#!/usr/bin/env bash
# Runs check-includes.sh on small trees: one with a source in every folder and only
# downward includes must pass; each case writes one file into it, and the checker must then
# fail naming that file, or, for the includes that stay inside their layer, pass. The file
# is emptied again before the next case.
set -uo pipefail
checker="$(cd "$(dirname "$0")" && pwd)/check-includes.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A minimal tree that obeys the layers.
make_tree() {
    local tree=$1
    mkdir -p "$tree"/{platform,domain,protocol,infrastructure}
    mkdir -p "$tree"/app/{store,preferences,theme,windows/shell,shell}
    echo '#include <QString>' >"$tree/platform/Text.h"
    echo '#include "platform/Text.h"' >"$tree/domain/Contact.h"
    echo '#include "domain/Contact.h"' >"$tree/protocol/Codec.h"
    echo '#include "protocol/Codec.h"' >"$tree/infrastructure/Session.h"
    echo '#include "infrastructure/Session.h"' >"$tree/app/store/Store.h"
    echo '#include "platform/Text.h"' >"$tree/app/preferences/Preferences.h"
    echo '#include "platform/Text.h"' >"$tree/app/theme/Palette.h"
    echo '#include "app/theme/Palette.h"' >"$tree/app/windows/Window.h"
    echo '#include "app/windows/Window.h"' >"$tree/app/shell/Coordinator.h"
    # A folder inside windows that happens to share the shell's name.
    echo '#include "platform/Text.h"' >"$tree/app/windows/shell/Frame.h"
}

# expected verdict | file added to the tree | its contents
cases=(
    'fail|app/windows/List.cpp|#include "app/shell/Coordinator.h"'
    'fail|app/windows/List.cpp|#  include "app/shell/Coordinator.h"'
    'fail|app/windows/List.cpp|  #	include "app/shell/Coordinator.h"'
    'fail|app/windows/List.cpp|#include"app/shell/Coordinator.h"'
    'fail|app/windows/List.cpp|#include <app/shell/Coordinator.h>'
    'fail|app/windows/List.cpp|#include "../shell/Coordinator.h"'
    'fail|app/windows/List.cpp|#include "./shell/../../shell/Coordinator.h"'
    'fail|app/windows/List.cpp|#include "app/windows/../shell/Coordinator.h"'
    'fail|domain/Reducer.cpp|#include "../infrastructure/Session.h"'
    'fail|app/windows/List.hpp|#include "app/shell/Coordinator.h"'
    'fail|app/windows/List.cc|#include "app/shell/Coordinator.h"'
    'fail|app/windows/List.hh|#include "app/shell/Coordinator.h"'
    'fail|infrastructure/Values.h.in|#include "app/store/Store.h"'
    'fail|app/windows/List.cpp|#include_next "app/shell/Coordinator.h"'
    'fail|app/windows/List.cpp|#include ZAV_SHELL_HEADER'
    'fail|app/store/Store.cpp|#include "app/windows/Window.h"'
    'pass|app/windows/List.cpp|#include "shell/Frame.h"'
    'pass|app/windows/List.cpp|#include "Window.h"'
    'pass|app/windows/List.cpp|// #include "app/shell/Coordinator.h"'
    'pass|app/shell/Menu.cpp|#include "../windows/Window.h"'
    'pass|app/windows/notes.txt|#include "app/shell/Coordinator.h"'
)

failures=0
check() {
    local name=$1 expected=$2 tree=$3 file=$4 output status verdict
    output=$("$checker" "$tree" 2>&1)
    status=$?
    verdict=pass
    [ $status -ne 0 ] && verdict=fail
    if [ "$verdict" != "$expected" ]; then
        printf 'FAILED: %s: expected the checker to %s, it did (exit %d):\n%s\n' "$name" "$expected" "$status" "$output"
        failures=$((failures + 1))
    elif [ "$expected" = fail ] && [ -n "$file" ] && [[ "$output" != *"$file"* ]]; then
        printf 'FAILED: %s: the checker failed without naming %s:\n%s\n' "$name" "$file" "$output"
        failures=$((failures + 1))
    fi
}

mkdir "$scratch/empty"
check "an empty tree" fail "$scratch/empty" ""

make_tree "$scratch/clean"
check "a tree that obeys the layers" pass "$scratch/clean" ""

make_tree "$scratch/no-theme"
rm "$scratch/no-theme/app/theme/Palette.h"
echo '#include "platform/Text.h"' >"$scratch/no-theme/app/theme/README.txt"
check "a folder without sources" fail "$scratch/no-theme" "app/theme"

make_tree "$scratch/cases"
for entry in "${cases[@]}"; do
    IFS='|' read -r expected file contents <<<"$entry"
    printf '%s\n' "$contents" >"$scratch/cases/$file"
    check "$file: $contents" "$expected" "$scratch/cases" "$file"
    : >"$scratch/cases/$file"
done

if [ $failures -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "every case passed"
