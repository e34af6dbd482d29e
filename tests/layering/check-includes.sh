#!/usr/bin/env bash
# Fails when a folder includes a folder above it: the code depends one way only,
# shell -> windows -> theme, preferences, store -> infrastructure -> protocol -> domain -> platform.
#
# Every form of include counts: spaces around the '#', quotes or angle brackets, and paths
# relative to the including file, which are resolved the way the compiler does (next to the
# file first, then from the source root, which is on every target's include path). An
# include whose path is a macro cannot be checked and fails too. A folder without a single
# source file fails, so that a wrong root or a moved folder cannot pass on nothing.
set -u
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
folders=()
for rule in "${rules[@]}"; do
    folders+=("${rule%%|*}")
done

# C and C++ sources and headers, and the templates CMake configures into them.
source_pattern='\.(h|hh|hpp|hxx|h\+\+|inl|ipp|tpp|c|cc|cpp|cxx|c\+\+|cppm|ixx)(\.in)?$'

# One awk reads every file: the checked tree is a few hundred files, and starting a process
# per folder or per file would cost more than reading them.
find "${folders[@]}" -type f 2>/dev/null | grep -E "$source_pattern" |
    awk -v rules="$(printf '%s\n' "${rules[@]}")" -v root="$root" '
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
    # Records the include on this line of the file when it breaks the rule of its folder.
    function check(file, number, text, rule, directory,    include, path, resolved, beside, count, banned, i) {
        sub(/\r$/, "", text)
        if (text !~ /^[ \t]*#[ \t]*include(_next)?([ \t"<]|$)/)
            return
        include = text
        sub(/^[ \t]*#[ \t]*include(_next)?[ \t]*/, "", include)
        if (include !~ /^("[^"]+"|<[^>]+>)/) {
            hits[rule] = hits[rule] sprintf("%s:%d: %s (path is a macro)\n", file, number, text)
            return
        }
        path = substr(include, 2)
        sub(/[">].*$/, "", path)
        resolved = normalised(path)
        if (substr(include, 1, 1) == "\"") {
            beside = normalised(directory path)
            if (path ~ /^\.\.?\// || exists(beside))
                resolved = beside
        }
        count = split(bannedOf[rule], banned, " ")
        for (i = 1; i <= count; ++i) {
            if (index(resolved, banned[i]) == 1) {
                hits[rule] = hits[rule] sprintf("%s:%d: %s -> %s\n", file, number, text, resolved)
                return
            }
        }
    }
    BEGIN {
        rulesCount = split(rules, lines, "\n")
        for (r = 1; r <= rulesCount; ++r) {
            split(lines[r], parts, "|")
            folder[r] = parts[1]
            bannedOf[r] = parts[2]
            files[r] = 0
        }
    }
    {
        file = $0
        rule = 0
        for (r = 1; r <= rulesCount; ++r) {
            if (index(file, folder[r] "/") == 1)
                rule = r
        }
        if (rule == 0)
            next
        ++files[rule]
        directory = file
        sub(/[^\/]*$/, "", directory)
        number = 0
        while ((getline text < file) > 0)
            check(file, ++number, text, rule, directory)
        close(file)
    }
    END {
        status = 0
        for (r = 1; r <= rulesCount; ++r) {
            if (files[r] == 0) {
                printf "%s holds no source file: is %s the source root?\n", folder[r], root
                status = 1
            } else if (hits[r] != "") {
                printf "%s must not include %s:\n%s", folder[r], bannedOf[r], hits[r]
                status = 1
            }
        }
        exit status
    }'
