#!/usr/bin/env bash
# Runs a Windows executable under Wine, in the build folder's own prefix,
# without a display and without Wine's debug output. CTest uses it as the
# cross-compiling emulator.
#   wine-run.sh PROGRAM.exe [ARGS...]   run one program
#   wine-run.sh --prepare               create the prefix, start a wineserver
#   wine-run.sh --stop                  stop that wineserver
# The prefix is $WENLOX_WINEPREFIX, else wine-prefix in the build folder that
# holds the program (or, for --prepare and --stop, the current directory). A new
# prefix is made for $WENLOX_WINEARCH (win32 unless set; win64 for the 64-bit
# build); an existing one keeps the architecture it was made for.
set -euo pipefail

# The nearest folder at or above $1 with a CMakeCache.txt.
find_build_dir() {
    local dir
    dir="$(cd "$1" && pwd)"
    while [ "$dir" != / ]; do
        [ -f "$dir/CMakeCache.txt" ] && { printf '%s\n' "$dir"; return 0; }
        dir="$(dirname "$dir")"
    done
    return 1
}

if [ -z "${WENLOX_WINEPREFIX:-}" ]; then
    start="$PWD"
    [ -f "${1:-}" ] && start="$(dirname "$1")"
    build_dir="$(find_build_dir "$start")" || {
        echo "wine-run.sh: no build folder at or above $start; set WENLOX_WINEPREFIX" >&2
        exit 2
    }
    WENLOX_WINEPREFIX="$build_dir/wine-prefix"
fi
export WINEPREFIX="$WENLOX_WINEPREFIX"
export WINEDEBUG=-all
# Wine refuses a prefix whose architecture differs from WINEARCH.
arch=""
if [ -f "$WINEPREFIX/system.reg" ]; then
    arch="$(sed -n 's/^#arch=\(win[0-9]*\)$/\1/p' "$WINEPREFIX/system.reg")"
fi
export WINEARCH="${arch:-${WENLOX_WINEARCH:-win32}}"
# No Mono or Gecko installer prompts, no window.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset DISPLAY WAYLAND_DISPLAY

# Debian's wine command takes the 32-bit loader whenever it is installed, which hands a
# 64-bit program to start.exe to run as a process of its own: signals sent to the
# command would then never reach the program. A 64-bit prefix runs the 64-bit loader.
WINE_LOADER=(wine)
if [ "$WINEARCH" = win64 ] && [ -x /usr/lib/wine/wine64 ]; then
    export WINELOADER=/usr/lib/wine/wine64
    WINE_LOADER=("$WINELOADER")
fi

# Debian's Wine comes without the preloader that reserves the addresses a Windows
# program needs before anything else can take them. With the address space randomised,
# about one start in several thousand finds the shared user data page taken by the
# loader's own heap and ends at once with status 1 ("failed to map the shared user
# data", which WINEDEBUG=-all hides). Unrandomised, the layout is the same every time
# and the page is free. Where the personality cannot be set (some container profiles),
# programs start as before. Programs started by the program inherit it.
if setarch -R true 2>/dev/null; then
    WINE_LOADER=(setarch -R "${WINE_LOADER[@]}")
fi

# Creating a prefix takes several seconds and suites start in parallel: one
# creates it while the others wait on the lock.
ensure_prefix() {
    [ -f "$WINEPREFIX/.wenlox-ready" ] && return
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.wenlox-ready" ]; then
            wineboot -i >/dev/null 2>&1
            wineserver -w
            touch "$WINEPREFIX/.wenlox-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
}

case "${1:-}" in
--prepare)
    ensure_prefix
    # One server for the whole run; it lingers a minute after the last program
    # so that parallel suites never pay its start-up. Exit 2: already running.
    wineserver -p60 </dev/null >/dev/null 2>&1 || [ $? -eq 2 ]
    # Wine's own background processes (services, device manager) start with
    # the first program and live as long as the server. Started here, they hold
    # /dev/null; started by a suite, they would hold CTest's output pipe, and
    # CTest would wait for them as if they were the suite.
    "${WINE_LOADER[@]}" wineboot.exe </dev/null >/dev/null 2>&1
    exit 0
    ;;
--stop)
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
    exit 0
    ;;
esac

ensure_prefix

# The Windows form of a Unix path. A prefix's Z: drive is the Unix root, so every suite
# is spared a Wine program started before its own; winepath only for a prefix without
# that drive, and its failure is said instead of ending the suite without a word.
windows_path() {
    if [ "$(readlink "$WINEPREFIX/dosdevices/z:")" = / ]; then
        printf 'Z:%s\n' "${1//\//\\}"
    else
        winepath -w "$1" || { echo "wine-run.sh: winepath cannot convert $1" >&2; return 2; }
    fi
}

# GoogleTest writes its XML report where GTEST_OUTPUT says; hand it the
# Windows form of the Unix folder.
if [[ "${GTEST_OUTPUT:-}" == xml:/*/ ]]; then
    dir="${GTEST_OUTPUT#xml:}"
    GTEST_OUTPUT="xml:$(windows_path "$dir")"
    [[ "$GTEST_OUTPUT" == *\\ ]] || GTEST_OUTPUT="$GTEST_OUTPUT\\"
    export GTEST_OUTPUT
fi

exec "${WINE_LOADER[@]}" "$@"
