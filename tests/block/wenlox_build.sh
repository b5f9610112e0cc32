#!/usr/bin/env bash
# wenlox_build.m under GNU Octave, with MATLAB's mex and computer replaced by test doubles
# (tests/block/octave) that record the build and name the platform and the compiler.
# For every platform the recorded mex arguments must be README.md's recipe for it, run
# in the folder of wenlox_build.m; without a compiler, or on another platform, it must
# say why and build nothing.
#
#   wenlox_build.sh ROOT WORK
set -euo pipefail
trap 'status=$?; echo "FAILED: line $LINENO: $BASH_COMMAND exited $status" >&2; exit $status' ERR

root="$(cd "$1" && pwd)" work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=mex_list.sh
. "$here/mex_list.sh"
failures=0

fail_case() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
cd "$work"

# build ARCH COMPILER: wenlox_build as MATLAB on ARCH with COMPILER selected (none if
# empty) would run it; its output goes to ARCH.out, what mex was given to ARCH.mex.
build() {
    local arch="$1" compiler="$2" status=0
    rm -f "$arch.mex"
    octave-cli --no-gui --norc --quiet --eval "
        warning('off', 'Octave:shadowed-function');
        addpath('$root'); addpath('$here/octave');
        global wenloxTestArch wenloxTestCompiler wenloxTestRecord
        wenloxTestArch = '$arch'; wenloxTestCompiler = '$compiler';
        wenloxTestRecord = '$work/$arch.mex';
        try
            module = wenlox_build();
            printf('returned %s\n', module);
        catch failure
            printf('error: %s\n', failure.message);
            exit(3);
        end" >"$arch.out" 2>&1 || status=$?
    return "$status"
}

# A build on every platform: README's recipe, from the folder of wenlox_build.m, and the
# module's place and how to put it on the path said at the end.
#   ARCH  COMPILER  RECIPE  EXTENSION  WHAT THE COMPILER ADDS
cases=(
    "glnxa64|g++|Linux|mexa64|"
    "win64|MinGW64 Compiler (C++)|Windows|mexw64|"
    "win32|MinGW64 Compiler (C++)|Windows|mexw32|CXXFLAGS=\$CXXFLAGS -msse2 -mfpmath=sse"
    "win32|C++ compiler|Windows|mexw32|"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r arch compiler heading extension extra <<<"$entry"
    name="$arch with $compiler"
    if ! build "$arch" "$compiler"; then
        fail_case "$name: wenlox_build failed: $(cat "$arch.out")"
        continue
    fi
    expected="$(printf 'folder %s\n' "$root" && recipe_words "$root/README.md" "$heading" | sed 1d)"
    [ -n "$extra" ] && expected="$expected"$'\n'"$extra"
    if [ "$(cat "$arch.mex")" != "$expected" ]; then
        fail_case "$name: mex was called otherwise than README.md's $heading recipe says (< called, > expected):"
        diff "$arch.mex" <(printf '%s\n' "$expected") >&2 || true
    fi
    module="$root/wenlox.$extension"
    grep -qxF "returned $module" "$arch.out" || fail_case "$name: wenlox_build returned no $module: $(cat "$arch.out")"
    grep -qF "the block is $module" "$arch.out" || fail_case "$name: wenlox_build did not say where the module is"
    grep -qF "addpath('$root')" "$arch.out" || fail_case "$name: wenlox_build did not say how to put $root on the path"
done

# What stops it before mex runs, and what it says then.
#   ARCH  COMPILER  WHAT IT SAYS
refusals=(
    "glnxa64||mex has no C++ compiler to build the block with. Choose one once with"
    "win64||  mex -setup C++"
    "maci64|g++|the block builds on glnxa64, win64 and win32, not on maci64."
)
for entry in "${refusals[@]}"; do
    IFS='|' read -r arch compiler message <<<"$entry"
    name="$arch with ${compiler:-no compiler}"
    status=0
    build "$arch" "$compiler" || status=$?
    [ "$status" -eq 3 ] || fail_case "$name: wenlox_build did not fail (status $status): $(cat "$arch.out")"
    [ ! -e "$arch.mex" ] || fail_case "$name: mex ran: $(cat "$arch.mex")"
    grep -qF -- "$message" "$arch.out" || fail_case "$name: wenlox_build did not say \"$message\": $(cat "$arch.out")"
done

[ "$failures" -eq 0 ] || { echo "$failures cases of wenlox_build failed" >&2; exit 1; }
echo "wenlox_build calls mex as README.md's recipes say on ${#cases[@]} platforms and compilers, and refuses ${#refusals[@]} cases with their reasons"
