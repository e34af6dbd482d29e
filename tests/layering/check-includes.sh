#!/usr/bin/env bash
# Fails when a folder includes a folder above it: the code depends one way only,
# shell -> windows -> theme, preferences, store -> infrastructure -> protocol -> domain -> platform.
#
# Every form of include counts: spaces around the '#', quotes or angle brackets, and paths
# relative to the including file, which are resolved the way the compiler does (next to the
# file first, then from the source root, which is on every target's include path). An
# include whose path is a macro cannot be checked and fails too. A folder without a single
# source file fails, so that a wrong root or a moved folder cannot pass on nothing.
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

# C and C++ sources and headers, and the templates CMake configures into them.
source_pattern='\.(h|hh|hpp|hxx|h\+\+|inl|ipp|tpp|c|cc|cpp|cxx|c\+\+|cppm|ixx)(\.in)?$'

# Prints "file:line: include -> resolved path" for every include of the files named on
# stdin that resolves below one of the banned prefixes, and "file:line: include (path is a
# macro)" for every include it cannot read.
banned_includes() {
    xargs -0 -r awk -v banned="$1" '
        function normalised(path,    parts, count, kept, i, result) {
            count = split(path, parts, "/")
            kept = 0
            for (i = 1; i <= count; ++i) {
                if (parts[i] == "" || parts[i] == ".")
                    continue
                if (parts[i] == "..") {
                    if (kept == 0)
                        return "../" path   # above the root: outside every folder
                    --kept
                    continue
                }
                stack[++kept] = parts[i]
            }
            result = ""
            for (i = 1; i <= kept; ++i)
                result = result (i > 1 ? "/" : "") stack[i]
            return result
        }
        function exists(path,    line, status) {
            status = (getline line < path)
            if (status >= 0)
                close(path)
            return status >= 0
        }
        BEGIN { prefixes = split(banned, prefix, " ") }
        FNR == 1 {
            directory = FILENAME
            sub(/[^\/]*$/, "", directory)
        }
        {
            sub(/\r$/, "")
            if ($0 !~ /^[ \t]*#[ \t]*include(_next)?([ \t"<]|$)/)
                next
            text = $0
            sub(/^[ \t]*#[ \t]*include(_next)?[ \t]*/, "", text)
            if (text !~ /^("[^"]+"|<[^>]+>)/) {
                printf "%s:%d: %s (path is a macro)\n", FILENAME, FNR, $0
                next
            }
            path = substr(text, 2)
            sub(/[">].*$/, "", path)
            resolved = normalised(path)
            if (substr(text, 1, 1) == "\"") {
                beside = normalised(directory path)
                if (path ~ /^\.\.?\// || exists(beside))
                    resolved = beside
            }
            for (i = 1; i <= prefixes; ++i) {
                if (index(resolved, prefix[i]) == 1) {
                    printf "%s:%d: %s -> %s\n", FILENAME, FNR, $0, resolved
                    break
                }
            }
        }'
}

status=0
for rule in "${rules[@]}"; do
    folder=${rule%%|*}
    if ! find "$folder" -type f 2>/dev/null | grep -qE "$source_pattern"; then
        printf '%s holds no source file: is %s the source root?\n' "$folder" "$root"
        status=1
        continue
    fi
    hits=$(find "$folder" -type f -print0 | grep -zE "$source_pattern" | banned_includes "${rule#*|}")
    if [ -n "$hits" ]; then
        printf '%s must not include %s:\n%s\n' "$folder" "${rule#*|}" "$hits"
        status=1
    fi
done
exit $status
