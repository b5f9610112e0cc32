#!/usr/bin/env bash
# Builds the block as README.md's mex recipe says, and runs a model through it.
#
#   mex_recipe.sh [--recipe TEXT] [--api-headers DIR] ROOT ARCH CXX BIN HOST_LINK MODEL WORK [RUNNER...]
#
# ARCH is MATLAB's name of the platform: glnxa64, win64 or win32. The recipe is the first
# fenced block after the line of TEXT (ROOT/README.md unless given; a package's
# BUILD-WITH-MEX) that begins with "Linux" or "Windows", and must be mex -output wenlox
# with the words of the block's mex list (ROOT/block/mex_sources.txt) for that platform.
# Its sources and libraries are compiled as mex does: from ROOT, -DMATLAB_MEX_FILE, the
# API headers (host/include unless given) as the only include folder, one shared library
# linked to the host's (BIN holds wenlox-sim and wenlox-recv of the same build, and the
# host library unless it lies beside HOST_LINK, which is what the linker takes for it).
# The module then runs MODEL with wenlox-sim beside it, and its stream must be byte for
# byte the one of the module that the build made. RUNNER (Wine, for the Windows builds)
# runs the programs.
set -euo pipefail
# Whatever ends the script says so.
trap 'status=$?; echo "FAILED: line $LINENO: $BASH_COMMAND exited $status" >&2; exit $status' ERR

recipe_text="" api_headers=host/include
while [ $# -gt 0 ]; do
    case "$1" in
    --recipe) recipe_text="$2"; shift 2 ;;
    --api-headers) api_headers="$2"; shift 2 ;;
    *) break ;;
    esac
done
root="$1" arch="$2" cxx="$3" bin="$4" host_link="$5" model="$6" work="$7"
shift 7
runner=("$@")
readonly start_timeout_s=60 run_timeout_s=120
# shellcheck source=mex_list.sh
. "$(dirname "${BASH_SOURCE[0]}")/mex_list.sh"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

case "$arch" in
glnxa64) platform=Linux list_platform=linux extension=mexa64 ;;
win64) platform=Windows list_platform=windows extension=mexw64 ;;
win32) platform=Windows list_platform=windows extension=mexw32 ;;
*) fail "unknown platform $arch: glnxa64, win64 or win32" ;;
esac
recipe_text="${recipe_text:-$root/README.md}"
list="$root/block/mex_sources.txt"
check_recipe "$recipe_text" "$platform" "$list" "$list_platform" ||
    fail "the $platform recipe of $recipe_text differs from the mex list"

sources=() libraries=()
while read -r word; do
    case "$word" in
    *.cpp) sources+=("$word") ;;
    -l*) libraries+=("$word") ;;
    *) fail "the $platform mex list has a word this test does not know: $word" ;;
    esac
done < <(mex_list_words "$list" "$list_platform")
[ "${#sources[@]}" -gt 0 ] || fail "the $platform mex list names no sources"
output=wenlox

rm -rf "$work"
mkdir -p "$work/recipe"
if [ "$platform" = Windows ]; then
    # The README's flags for MinGW-w64 (x86-64 computes in SSE2 anyway); MinGW's
    # run-time is linked in, as MATLAB has none of its DLLs.
    sim=wenlox-sim.exe recv=wenlox-recv.exe host=libwenlox_host.dll
    flags=(-static)
    [ "$arch" = win32 ] && flags=(-msse2 -mfpmath=sse -static)
else
    sim=wenlox-sim recv=wenlox-recv host=libwenlox_host.so
    flags=(-fPIC)
fi
(cd "$root" && "$cxx" -shared -O2 "${flags[@]}" -DMATLAB_MEX_FILE -I "$api_headers" "${sources[@]}" \
    "$host_link" "${libraries[@]}" -o "$work/recipe/$output.$extension") ||
    fail "the $platform recipe does not build"
# wenlox-sim runs the module beside it, as MATLAB runs the one on its path. A package's
# host library lies beside HOST_LINK (Linux: lib/, which the copy's RUNPATH no longer
# reaches, so the copy is told where it is).
host_library="$bin/$host"
[ -f "$host_library" ] || host_library="$(dirname "$host_link")/$host"
cp "$bin/$sim" "$host_library" "$work/recipe/"

receiver_pid=""
stop_receiver() {
    [ -n "$receiver_pid" ] || return 0
    kill -KILL "$receiver_pid" 2>/dev/null || true
    wait "$receiver_pid" 2>/dev/null || true
    receiver_pid=""
}
trap stop_receiver EXIT

# stream NAME SIM_DIR: the model through SIM_DIR's wenlox-sim into NAME.rec.
stream() {
    local name="$1" sim_dir="$2" port="" waited=0 status=0
    # There before the receiver starts, so that the wait below can read it at once.
    : >"$work/$name.recv.err"
    "${runner[@]}" "$bin/$recv" --port 0 --once --format none --record "$work/$name.rec" \
        >"$work/$name.recv.out" 2>"$work/$name.recv.err" &
    receiver_pid=$!
    until [ -n "$port" ]; do
        port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)\r\{0,1\}$/\1/p' "$work/$name.recv.err")"
        [ -n "$port" ] && break
        kill -0 "$receiver_pid" 2>/dev/null || fail "$name: the receiver exited: $(cat "$work/$name.recv.err")"
        [ "$waited" -lt $((start_timeout_s * 20)) ] || fail "$name: the receiver never listened"
        sleep 0.05
        waited=$((waited + 1))
    done
    sed -E 's/"Port": *[0-9]+/"Port": '"$port"'/' "$model" >"$work/$name.json"
    timeout "$run_timeout_s" env LD_LIBRARY_PATH="$sim_dir" "${runner[@]}" "$sim_dir/$sim" "$work/$name.json" \
        >"$work/$name.sim.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "$name: wenlox-sim exited $status: $(cat "$work/$name.sim.out")"
    waited=0
    while kill -0 "$receiver_pid" 2>/dev/null; do
        [ "$waited" -lt $((run_timeout_s * 20)) ] || fail "$name: the receiver did not end"
        sleep 0.05
        waited=$((waited + 1))
    done
    status=0
    wait "$receiver_pid" || status=$?
    receiver_pid=""
    [ "$status" -eq 0 ] || fail "$name: the receiver exited $status: $(cat "$work/$name.recv.err")"
    [ -s "$work/$name.rec" ] || fail "$name: nothing arrived"
}

stream recipe "$work/recipe"
stream built "$bin"
cmp "$work/built.rec" "$work/recipe.rec" ||
    fail "the module of the $platform recipe streams otherwise than the built one"
echo "the $arch recipe (${#sources[@]} sources) builds a module that streams as the built one"
