#!/usr/bin/env bash
# Every C++ file of the tree follows .clang-format: names the files that do not, with the
# command that mends them.
set -euo pipefail
root="$1" formatter="$2"
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . \( -name 'build*' -o -name node_modules -o -name dist \) -prune \
        -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's#^\./##' | sort)
fi
[ "${#files[@]}" -gt 0 ] || { echo "no C++ files found under $root"; exit 1; }
unformatted=()
for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    "$formatter" --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ "${#unformatted[@]}" -gt 0 ]; then
    printf 'not formatted as .clang-format says: %s\n' "${unformatted[@]}"
    echo "mend with: $formatter -i ${unformatted[*]}"
    exit 1
fi
echo "${#files[@]} files follow .clang-format"
