#!/usr/bin/env bash
# Checks wenlox's packages as a user would use them: each is unpacked into an empty
# folder outside the tree, and its own programs run the example model from its own
# receiver (under Wine for the Windows zips), while the source and build folders are
# hidden from them, so that nothing can reach back into a build. The package's mex
# recipe (BUILD-WITH-MEX) is built there too, from the package's own sources, as
# tests/block/mex_recipe.sh builds README.md's.
#
#   check-package.sh --version V [--hide DIR]... [--wine-prefix DIR] [--wine64-prefix DIR] PACKAGE...
#   check-package.sh --version V [--hide DIR]... [--wine-prefix DIR] [--wine64-prefix DIR] --from-build DIR
#
# PACKAGE is a .zip (32-bit or 64-bit Windows), a .deb or a .tar.gz (Linux); --from-build makes the
# packages of a build folder with cpack first. --hide names a folder to hide (the
# source tree, and the build folder when it lies elsewhere): the programs under test
# run in a mount namespace of their own in which it is an empty folder, so other
# processes, a parallel test run included, still see it. --wine-prefix (--wine64-prefix)
# is an existing 32-bit (64-bit) Wine prefix, which the programs of the win32 (win64) zip
# use through an overlay (nothing is written to it) with a Wine server of their own,
# inside that namespace.
# Exit status: 0 passed, 1 failed, 77 skipped: where no mount namespace can be made, every
# package is still made, unpacked and its files checked, and only the runs with the tree
# hidden are skipped.
set -euo pipefail

SELF="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
WAIT_SECONDS=120

fail() {
    printf 'check-package: FAILED: %s\n' "$*" >&2
    exit 1
}
note() { printf 'check-package: %s\n' "$*" >&2; }

# Polls for a line matching the sed expression in FILE until the deadline, as long as
# process PID lives; prints the captured text. Windows programs end lines with CR LF.
wait_for_line() {
    local file="$1" expression="$2" pid="$3" deadline=$((SECONDS + WAIT_SECONDS)) found
    while [ "$SECONDS" -lt "$deadline" ]; do
        found="$(tr -d '\r' <"$file" 2>/dev/null | sed -n "$expression" | sed -n 1p)"
        [ -n "$found" ] && { printf '%s\n' "$found"; return 0; }
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Waits for process PID to end, up to the deadline; its exit status is returned.
wait_for_exit() {
    local pid="$1" deadline=$((SECONDS + WAIT_SECONDS))
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        return 124
    fi
    local status=0
    wait "$pid" || status=$?
    return "$status"
}

# ---- what runs inside the namespace -----------------------------------------------

# Runs one of the package's programs: natively, or under Wine in the overlay prefix.
# shellcheck disable=SC2153 # WORK and the others come from the environment (see --inside)
run_tool() {
    if [ "$KIND" != linux ]; then
        WENLOX_WINEPREFIX="$PREFIX" "$WORK/wine-run.sh" "$@"
    else
        "$@"
    fi
}

# Every tool of the package names the package's version.
check_versions() {
    local program tool line
    for program in "$BIN"/wenlox-*; do
        tool="$(basename "$program" "$EXE")"
        line="$(run_tool "$BIN/$tool$EXE" --version </dev/null | tr -d '\r')"
        [ "$line" = "$tool $VERSION" ] || fail "$tool --version printed \"$line\", not \"$tool $VERSION\""
        line="$(run_tool "$BIN/$tool$EXE" --help </dev/null | tr -d '\r' | sed -n 1p)"
        [ "$line" = "$tool $VERSION" ] || fail "$tool --help begins \"$line\", not \"$tool $VERSION\""
    done
}

# The page as the unpacked receiver serves it must be the package's own files.
check_page() {
    local url="$1" file path
    for file in index.html app.js; do
        path="$file"
        [ "$file" = index.html ] && path=""
        curl -fsS --max-time 60 -o "$WORK/fetched-$file" "$url$path" ||
            fail "the receiver did not serve $file at $url$path"
        cmp -s "$WORK/fetched-$file" "$WEB/$file" || fail "the served $file is not the package's $WEB/$file"
    done
}

# A recording of the example: the simulation record, one object record per block, then
# coordinate records (60, 156 and 40 bytes, each led by its type).
check_recording() {
    local file="$1" objects="$2" size first second
    [ -f "$file" ] || fail "the receiver wrote no recording"
    size="$(stat -c %s "$file")"
    first="$(od -An -tu1 -j0 -N1 "$file" | tr -d ' ')"
    second="$(od -An -tu1 -j60 -N1 "$file" | tr -d ' ')"
    local coordinates=$((size - 60 - 156 * objects))
    if [ "$first" != 1 ] || [ "$second" != 2 ] || [ "$coordinates" -le 0 ] ||
        [ $((coordinates % 40)) -ne 0 ]; then
        fail "the recording ($size bytes, types $first, $second) is not a whole run of $objects objects"
    fi
    note "$KIND: the page served, and $((1 + objects + coordinates / 40)) records of the example recorded"
}

# Every program started here is stopped on the way out, whatever failed.
STARTED=()
stop_started() {
    local pid
    for pid in "${STARTED[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
}

stream_example() {
    trap stop_started EXIT
    cd "$WORK"
    check_versions

    run_tool "$BIN/wenlox-recv$EXE" --port 0 --once --view 127.0.0.1:0 --record run.rec \
        </dev/null >recv.out 2>recv.err &
    local recv=$! port url
    STARTED+=("$recv")
    port="$(wait_for_line recv.err 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$recv")" ||
        { cat recv.err >&2; fail "wenlox-recv did not start listening"; }
    url="$(wait_for_line recv.err 's/^live view: \(http:[^ ]*\)$/\1/p' "$recv")" ||
        { cat recv.err >&2; fail "wenlox-recv did not serve its view"; }
    check_page "$url"

    sed -E 's/"Port": *[0-9]+/"Port": '"$port"'/' "$MODEL" >demo.json
    run_tool "$BIN/wenlox-sim$EXE" demo.json </dev/null >sim.out 2>&1 &
    local sim=$! status=0
    STARTED+=("$sim")
    wait_for_exit "$sim" || status=$?
    [ "$status" -eq 0 ] || { cat sim.out >&2; fail "wenlox-sim on the example exited $status"; }
    status=0
    wait_for_exit "$recv" || status=$?
    [ "$status" -eq 0 ] || { cat recv.err >&2; fail "wenlox-recv exited $status after the run"; }
    check_recording run.rec "$(grep -o '"ObjectName"' "$MODEL" | wc -l)"
    check_mex_recipe
}

# The package's recipe, compiled from the package's sources alone against the API headers
# (host/include, copied out of the tree, stands for MATLAB's), makes a module that streams
# as the package's own.
check_mex_recipe() {
    local arch=glnxa64 cxx=c++ runner=()
    if [ "$KIND" != linux ]; then
        arch="$KIND" cxx=i686-w64-mingw32-g++-posix
        [ "$KIND" = win64 ] && cxx=x86_64-w64-mingw32-g++-posix
        runner=(env WENLOX_WINEPREFIX="$PREFIX" "$WORK/wine-run.sh")
    fi
    bash "$WORK/mex_recipe.sh" --recipe "$RECIPE" --api-headers "$WORK/api-headers" "$SOURCE" \
        "$arch" "$cxx" "$BIN" "$HOST_LINK" "$MODEL" "$WORK/mex-recipe" "${runner[@]}" \
        >"$WORK/mex-recipe.log" 2>&1 || { cat "$WORK/mex-recipe.log" >&2; fail "the package's mex recipe"; }
    note "$KIND: $(tail -n 1 "$WORK/mex-recipe.log")"
}

# Hides every --hide folder, gives Wine its overlay prefix and server, then streams.
inside_namespace() {
    local dir
    if [ "$KIND" != linux ]; then
        mkdir -p "$WORK/prefix-upper" "$WORK/prefix-work" "$PREFIX"
        mount -t overlay overlay -o "lowerdir=$LOWER_PREFIX,upperdir=$WORK/prefix-upper,workdir=$WORK/prefix-work" \
            "$PREFIX"
    fi
    for dir in $HIDE; do
        mount -t tmpfs -o ro,size=4k tmpfs "$dir"
        [ -z "$(ls -A "$dir")" ] || fail "$dir is still visible"
    done
    local status=0
    if [ "$KIND" != linux ]; then
        WENLOX_WINEPREFIX="$PREFIX" "$WORK/wine-run.sh" --prepare
        (stream_example) || status=$?
        WENLOX_WINEPREFIX="$PREFIX" "$WORK/wine-run.sh" --stop
        WINEPREFIX="$PREFIX" wineserver -w 2>/dev/null || true
    else
        (stream_example) || status=$?
    fi
    return "$status"
}

if [ "${1:-}" = --inside ]; then
    # KIND BIN EXE WEB MODEL SOURCE RECIPE HOST_LINK WORK VERSION PREFIX LOWER_PREFIX HIDE come
    # from the environment.
    inside_namespace
    exit $?
fi

# ---- outside: unpack, look at the files, then run inside the namespace ------------

VERSION=""
HIDE_DIRS=()
LOWER32=""
LOWER64=""
BUILD=""
PACKAGES=()
while [ $# -gt 0 ]; do
    case "$1" in
    --version) VERSION="$2"; shift 2 ;;
    --hide) HIDE_DIRS+=("$(cd "$2" && pwd)"); shift 2 ;;
    --wine-prefix) LOWER32="$2"; shift 2 ;;
    --wine64-prefix) LOWER64="$2"; shift 2 ;;
    --from-build) BUILD="$2"; shift 2 ;;
    -*) echo "check-package.sh: unknown option $1" >&2; exit 2 ;;
    *) PACKAGES+=("$1"); shift ;;
    esac
done
[ -n "$VERSION" ] || { echo "check-package.sh: --version V is required" >&2; exit 2; }

# Root may make a mount namespace; others need a user namespace of their own.
UNSHARE=(unshare --mount --propagation private)
[ "$(id -u)" -eq 0 ] || UNSHARE=(unshare --user --map-root-user --mount --propagation private)
HIDDEN_RUNS=1
if ! "${UNSHARE[@]}" true 2>/dev/null; then
    note "no mount namespace here, so the build tree cannot be hidden from the packages:" \
        "their files are checked, their runs skipped"
    HIDDEN_RUNS=0
fi
SKIPPED=()
# What a package's "passed" covers.
CHECKED=""
[ "$HIDDEN_RUNS" -eq 1 ] || CHECKED=" (its files; its run skipped)"

SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/wenlox-package.XXXXXX")"
trap 'rm -rf "$SCRATCH"' EXIT
for dir in "${HIDE_DIRS[@]}"; do
    case "$SCRATCH/" in "$dir"/*) fail "the scratch folder $SCRATCH lies in $dir, which is hidden" ;; esac
done

if [ -n "$BUILD" ]; then
    cpack --config "$BUILD/CPackConfig.cmake" -B "$SCRATCH/dist" >"$SCRATCH/cpack.log" 2>&1 ||
        { cat "$SCRATCH/cpack.log" >&2; fail "cpack in $BUILD"; }
    for file in "$SCRATCH"/dist/*.zip "$SCRATCH"/dist/*.deb "$SCRATCH"/dist/*.tar.gz; do
        [ -f "$file" ] && PACKAGES+=("$file")
    done
fi
[ ${#PACKAGES[@]} -gt 0 ] || fail "no package to check"

# Runs stream_example for one unpacked package inside the namespace (LOWER is the Wine
# prefix of a Windows package).
run_hidden() {
    local work="$SCRATCH/run-$KIND"
    if [ "$HIDDEN_RUNS" -eq 0 ]; then
        SKIPPED+=("$KIND")
        note "$KIND: skipped the run with the tree hidden (no mount namespace)"
        return 0
    fi
    mkdir -p "$work"
    cp "$(dirname "$SELF")/../../cmake/wine-run.sh" "$work/wine-run.sh"
    cp "$(dirname "$SELF")/../block/mex_recipe.sh" "$(dirname "$SELF")/../block/mex_list.sh" "$work/"
    cp -R "$(dirname "$SELF")/../../host/include" "$work/api-headers"
    KIND="$KIND" BIN="$BIN" EXE="$EXE" WEB="$WEB" MODEL="$MODEL" SOURCE="$SOURCE" RECIPE="$RECIPE" \
        HOST_LINK="$HOST_LINK" WORK="$work" VERSION="$VERSION" \
        PREFIX="$work/prefix" LOWER_PREFIX="${LOWER:-}" HIDE="${HIDE_DIRS[*]}" \
        "${UNSHARE[@]}" "$BASH" "$SELF" --inside
}

# No test program, fixture module or build file is for users.
check_only_user_programs() {
    local root="$1" stray
    stray="$(cd "$root" && find . -type f \( -name '*test*' -o -name '*fixture*' -o -name '*.a' \
        -o -name '*.lib' -o -name 'CMake*' -o \( -name '*.mex*' ! -name 'wenlox.mex*' \) \) | sed -n 1,5p)"
    [ -z "$stray" ] || fail "the package holds files that are not for users: $stray"
}

# Every file the layout promises, relative to ROOT.
check_files() {
    local root="$1" file
    shift
    for file in "$@"; do
        [ -s "$root/$file" ] || fail "the package lacks $file"
    done
}

# Every Windows binary of the zip is of its kind: PE32 for win32, PE32+ (x86-64) for win64.
check_windows_binaries() {
    local root="$1" kind="$2" file format
    local expected="PE32 executable" other="PE32+"
    [ "$kind" = win64 ] && expected="PE32+ executable" other="Intel 80386"
    while IFS= read -r file; do
        format="$(file -b "$file")"
        [[ "$format" == "$expected"* ]] && [[ "$format" != *"$other"* ]] ||
            fail "${file#"$root"/} is no $kind binary: $format"
    done < <(find "$root" -type f \( -name '*.exe' -o -name '*.dll' -o -name '*.mexw*' \))
}

# The zips' texts open in Notepad with a double click: every line ends in CR LF.
check_windows_texts() {
    local text
    for text in "$1"/*.txt; do
        if grep -qv $'\r$' "$text"; then
            fail "$text has a line that does not end in CR LF: $(grep -nv $'\r$' "$text" | head -n 1)"
        fi
    done
}

check_zip() {
    local zip="$1" kind option
    case "$(basename "$zip")" in
    *-win64.zip) kind=win64 LOWER="$LOWER64" option=--wine64-prefix ;;
    *) kind=win32 LOWER="$LOWER32" option=--wine-prefix ;;
    esac
    local top="wenlox-$VERSION_NUMBER-$kind" module=wenlox.mexw32
    [ "$kind" = win64 ] && module=wenlox.mexw64
    [ "$(basename "$zip")" = "$top.zip" ] || fail "the zip is named $(basename "$zip"), not $top.zip"
    if [ "$HIDDEN_RUNS" -eq 1 ] && [ ! -d "${LOWER:-}" ]; then
        fail "the $kind zip needs an existing $kind Wine prefix ($option)"
    fi
    mkdir "$SCRATCH/zip-$kind"
    unzip -q "$zip" -d "$SCRATCH/zip-$kind"
    local root="$SCRATCH/zip-$kind/$top"
    check_files "$root" "$module" libwenlox_host.dll wenlox-sim.exe wenlox-recv.exe wenlox-play.exe \
        web/index.html web/app.js examples/demo.json README.txt LICENSE.txt BUILD-WITH-MEX.txt \
        source/block/wenlox.cpp source/block/mex_sources.txt source/wenlox_build.m
    check_only_user_programs "$root"
    check_windows_binaries "$root" "$kind"
    check_windows_texts "$root"
    KIND="$kind" BIN="$root" EXE=.exe WEB="$root/web" MODEL="$root/examples/demo.json" \
        SOURCE="$root/source" RECIPE="$root/BUILD-WITH-MEX.txt" HOST_LINK="$root/libwenlox_host.dll" run_hidden
    note "zip passed$CHECKED: $(basename "$zip")"
}

# Every RUNPATH of the package's ELF files stays inside the package.
check_runpaths() {
    local root="$1" file runpath
    while IFS= read -r file; do
        runpath="$(readelf -d "$file" 2>/dev/null | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')"
        [ -z "$runpath" ] && continue
        # shellcheck disable=SC2016 # the literal $ORIGIN, as the loader reads it
        tr ':' '\n' <<<"$runpath" | grep -qv '^\$ORIGIN' &&
            fail "$file looks for libraries outside the package: $runpath"
    done < <(find "$root" -type f \( -path '*/bin/*' -o -name '*.so*' -o -name '*.mexa64' \))
    return 0
}

LINUX_FILES=(bin/wenlox-sim bin/wenlox-recv bin/wenlox-play lib/libwenlox_host.so lib/wenlox/wenlox.mexa64
    share/wenlox/web/index.html share/wenlox/web/app.js share/doc/wenlox/README
    share/doc/wenlox/LICENSE share/doc/wenlox/copyright share/doc/wenlox/examples/demo.json
    share/doc/wenlox/BUILD-WITH-MEX share/wenlox/source/block/wenlox.cpp
    share/wenlox/source/block/mex_sources.txt share/wenlox/source/wenlox_build.m)

check_linux_tree() {
    local root="$1"
    check_files "$root" "${LINUX_FILES[@]}"
    check_only_user_programs "$root"
    check_runpaths "$root"
    KIND=linux BIN="$root/bin" EXE="" WEB="$root/share/wenlox/web" \
        MODEL="$root/share/doc/wenlox/examples/demo.json" SOURCE="$root/share/wenlox/source" \
        RECIPE="$root/share/doc/wenlox/BUILD-WITH-MEX" HOST_LINK="$root/lib/libwenlox_host.so" run_hidden
}

check_deb() {
    local deb="$1" field
    dpkg-deb -x "$deb" "$SCRATCH/deb"
    [ "$(dpkg-deb -f "$deb" Package)" = wenlox ] || fail "the .deb is not the package wenlox"
    [ "$(dpkg-deb -f "$deb" Version)" = "$VERSION_NUMBER" ] || fail "the .deb's version is not $VERSION_NUMBER"
    field="$(dpkg-deb -f "$deb" Depends)"
    for dependency in libc6 libstdc++6; do
        grep -q "\b$dependency\b" <<<"$field" || fail "the .deb does not depend on $dependency: $field"
    done
    check_linux_tree "$SCRATCH/deb/usr"
    note "deb passed$CHECKED: $(basename "$deb") (Depends: $field)"
}

# The tarball holds what the .deb installs under /usr; where both are given, the .deb is
# run and the tarball compared with it.
check_tarball() {
    local tarball="$1" top="wenlox-$VERSION_NUMBER-linux-x86_64"
    [ "$(basename "$tarball")" = "$top.tar.gz" ] || fail "the tarball is named $(basename "$tarball")"
    mkdir "$SCRATCH/tar"
    tar -xzf "$tarball" -C "$SCRATCH/tar"
    local root="$SCRATCH/tar/$top"
    if [ -d "$SCRATCH/deb/usr" ]; then
        diff <(cd "$root" && find . | sort) <(cd "$SCRATCH/deb/usr" && find . | sort) >&2 ||
            fail "the tarball and the .deb hold different files"
    else
        KIND=linux check_linux_tree "$root"
    fi
    note "tarball passed$CHECKED: $(basename "$tarball")"
}

VERSION_NUMBER="${VERSION%%+*}"
# The .deb before the tarball, which is compared with it.
for package in "${PACKAGES[@]}"; do
    case "$package" in *.zip) check_zip "$package" ;; *.deb) check_deb "$package" ;; esac
done
for package in "${PACKAGES[@]}"; do
    case "$package" in *.tar.gz) check_tarball "$package" ;; esac
done
if [ ${#SKIPPED[@]} -gt 0 ]; then
    note "skipped: the runs of ${SKIPPED[*]} with the tree hidden; every package's files passed"
    exit 77
fi
