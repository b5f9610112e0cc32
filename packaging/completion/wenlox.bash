# Bash completion for the wenlox tools: their options as their own --help lists them, the
# values of the options that take one of a few words, and files everywhere else.
_wenlox_tool() {
    local current="${COMP_WORDS[COMP_CWORD]}" previous="${COMP_WORDS[COMP_CWORD - 1]}"
    case "$previous" in
    --format) mapfile -t COMPREPLY < <(compgen -W "text jsonl csv none" -- "$current") ;;
    --compression) mapfile -t COMPREPLY < <(compgen -W "zstd none" -- "$current") ;;
    --angle-unit) mapfile -t COMPREPLY < <(compgen -W "rad deg" -- "$current") ;;
    --angle-order) mapfile -t COMPREPLY < <(compgen -W "XYZ XZY YXZ YZX ZXY ZYX" -- "$current") ;;
    --mesh-dir) mapfile -t COMPREPLY < <(compgen -d -- "$current") ;;
    *)
        [[ "$current" == -* ]] || return 0
        local options
        options="$("${COMP_WORDS[0]}" --help 2>/dev/null | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)"
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
        ;;
    esac
}
complete -o bashdefault -o default -F _wenlox_tool wenlox-sim wenlox-recv wenlox-play wenlox-convert
