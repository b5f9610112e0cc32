# shellcheck shell=bash
# Reading the block's mex list (block/mex_sources.txt) and the recipes written from it;
# sourced by the recipe suites. Each file is read by the shell itself to its end before
# anything is decided, so no reader leaves a pipe early: a writer killed by SIGPIPE
# would end a pipefail script without a word.

# mex_list_words LIST PLATFORM: the words of LIST for PLATFORM (linux or windows), in
# order, one a line.
mex_list_words() {
    local list="$1" platform="$2" platforms word rest status=0
    [ -f "$list" ] || { echo "there is no mex list $list" >&2; return 1; }
    while read -r platforms word rest || [ -n "$platforms" ]; do
        case "$platforms" in '' | '#'*) continue ;; esac
        if [ -z "$word" ] || [ -n "$rest" ]; then
            echo "$list: a line is not PLATFORMS WORD: $platforms $word $rest" >&2
            status=1
            continue
        fi
        case "$platforms" in
        every | "$platform") printf '%s\n' "$word" ;;
        linux | windows) ;;
        *)
            echo "$list: $word is for $platforms, which is neither every, linux nor windows" >&2
            status=1
            ;;
        esac
    done <"$list"
    return "$status"
}

# recipe_words TEXT HEADING: the words of the first fenced block after the first line of
# TEXT that begins with HEADING, without mex's line continuations (...), one a line. Lines
# may end in CR LF (a text for Windows users).
recipe_words() {
    local text="$1" heading="$2" line found=0 inside=0 word words=()
    [ -f "$text" ] || { echo "there is no recipe text $text" >&2; return 1; }
    while IFS= read -r line || [ -n "$line" ]; do
        line="${line%$'\r'}"
        if [ "$inside" -eq 1 ]; then
            if [[ "$line" == '```'* ]]; then
                inside=2
                continue
            fi
            read -ra words <<<"$line"
            for word in "${words[@]}"; do
                [ "$word" = ... ] || printf '%s\n' "$word"
            done
        elif [ "$inside" -eq 0 ] && [ "$found" -eq 1 ] && [[ "$line" == '```'* ]]; then
            inside=1
        elif [ "$found" -eq 0 ] && [[ "$line" == "$heading"* ]]; then
            found=1
        fi
    done <"$text"
    case "$found$inside" in
    12) return 0 ;;
    11) echo "$text: the recipe after the line beginning with $heading has no closing fence" >&2 ;;
    *) echo "$text has no fenced recipe after a line beginning with $heading" >&2 ;;
    esac
    return 1
}

# check_recipe TEXT HEADING LIST PLATFORM: the recipe in TEXT is mex -output wenlox with
# the list's words, in the list's order; otherwise says how they differ.
check_recipe() {
    local text="$1" heading="$2" list="$3" platform="$4" recipe expected
    recipe="$(recipe_words "$text" "$heading")" || return 1
    expected="$(printf 'mex\n-output\nwenlox\n' && mex_list_words "$list" "$platform")" || return 1
    [ "$recipe" = "$expected" ] && return 0
    echo "the $heading recipe in $text is not mex -output wenlox with the $platform words of $list" \
        "(< the recipe, > the list):" >&2
    diff <(printf '%s\n' "$recipe") <(printf '%s\n' "$expected") >&2 || true
    return 1
}
