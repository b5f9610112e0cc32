#!/usr/bin/env bash
# The Linux block and the Windows ones stream to each other's receivers.
#
#   interop.sh MODEL WORK_DIR NODE NATIVE_BIN WINDOWS_BUILD...
#
# WINDOWS_BUILD is NAME=BIN=PREFIX (win32 or win64, its bin folder and its Wine prefix).
# The model runs under every pairing of the builds' wenlox-sim and wenlox-recv: with
# Linux, 32-bit and 64-bit Windows, nine runs. Each receiver records the stream as it
# arrives. Every recording must be byte for byte the Linux-to-Linux one, which the
# end-to-end suites of every build check against the encoder; and every simulator must
# print the Linux one's lines. With NODE (not "-"; the first Windows build's receiver
# writes .mcap files), one more run goes to that receiver's --record FILE.mcap, which the
# native wenlox-convert and the container's own library must read as that same stream.
# Exit 77 (skipped) when the native build or another Windows build is missing.
set -euo pipefail

model="$1" work="$2" node="$3" native_bin="$4"
shift 4
readonly skipped=77 start_timeout_s=30 run_timeout_s=60
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
wine_run="$here/../../cmake/wine-run.sh"
[ "$node" = - ] && node=""

skip() {
    echo "skipped: $*"
    exit "$skipped"
}

native_files=(wenlox-sim wenlox-recv wenlox.mexa64)
[ -n "$node" ] && native_files+=(wenlox-convert)
for file in "${native_files[@]}"; do
    [ -f "$native_bin/$file" ] || skip "the native build has no $native_bin/$file"
done

# The programs of each build: linux_sim, linux_recv, win32_sim, ... as command arrays,
# which pair() reaches by name.
builds=(linux)
# shellcheck disable=SC2034
linux_sim=("$native_bin/wenlox-sim")
# shellcheck disable=SC2034
linux_recv=("$native_bin/wenlox-recv")
for build in "$@"; do
    IFS='=' read -r name bin prefix <<<"$build"
    for file in wenlox-sim.exe wenlox-recv.exe; do
        [ -f "$bin/$file" ] || skip "the $name build has no $bin/$file"
    done
    [ "$name" = win64 ] && arch=win64 || arch=win32
    # A server of its own prefix started here holds no output of the suite's, which the
    # test runner would otherwise wait for (a server that is already up stays as it is).
    WENLOX_WINEPREFIX="$prefix" WENLOX_WINEARCH="$arch" "$wine_run" --prepare
    runner=(env WENLOX_WINEPREFIX="$prefix" WENLOX_WINEARCH="$arch" "$wine_run")
    declare -n sim_of_build="${name}_sim" recv_of_build="${name}_recv"
    # shellcheck disable=SC2034
    sim_of_build=("${runner[@]}" "$bin/wenlox-sim.exe")
    # shellcheck disable=SC2034
    recv_of_build=("${runner[@]}" "$bin/wenlox-recv.exe")
    unset -n sim_of_build recv_of_build
    builds+=("$name")
done

rm -rf "$work"
mkdir -p "$work"
cd "$work"

receiver_pid=""
stop_receiver() {
    [ -n "$receiver_pid" ] || return 0
    kill -KILL "$receiver_pid" 2>/dev/null || true
    wait "$receiver_pid" 2>/dev/null || true
    receiver_pid=""
}
trap stop_receiver EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# start_receiver NAME RECORDING COMMAND...: the receiver of run NAME, recording to
# the file RECORDING on a port it picks; sets receiver_port.
start_receiver() {
    local name="$1" recording="$2"
    shift 2
    # The background receiver opens its log in its own time: the file exists before
    # the first look at it.
    : >"$name.recv.err"
    "$@" --port 0 --once --format none --record "$recording" >"$name.recv.out" 2>"$name.recv.err" &
    receiver_pid=$!
    receiver_port=""
    local waited=0
    while [ -z "$receiver_port" ]; do
        receiver_port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)\r\{0,1\}$/\1/p' "$name.recv.err")"
        [ -n "$receiver_port" ] && break
        kill -0 "$receiver_pid" 2>/dev/null || fail "$name: the receiver exited: $(cat "$name.recv.err")"
        [ "$waited" -lt $((start_timeout_s * 10)) ] || fail "$name: the receiver never listened"
        sleep 0.1
        waited=$((waited + 1))
    done
}

# wait_receiver NAME: the receiver ends by itself once the simulation closed.
wait_receiver() {
    local name="$1" waited=0
    while kill -0 "$receiver_pid" 2>/dev/null; do
        [ "$waited" -lt $((run_timeout_s * 10)) ] || fail "$name: the receiver did not end"
        sleep 0.1
        waited=$((waited + 1))
    done
    local status=0
    wait "$receiver_pid" || status=$?
    receiver_pid=""
    [ "$status" -eq 0 ] || fail "$name: the receiver exited $status: $(cat "$name.recv.err")"
}

# run_model NAME COMMAND...: the model, every block's port set to the receiver's.
run_model() {
    local name="$1"
    shift
    sed -E 's/"Port": *[0-9]+/"Port": '"$receiver_port"'/' "$model" >"$name.json"
    local status=0
    timeout "$run_timeout_s" "$@" "$name.json" >"$name.sim.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "$name: wenlox-sim exited $status: $(cat "$name.sim.out")"
    # Ports differ from run to run; Windows ends its lines with CR LF.
    sed -e "s/$receiver_port/PORT/g" -e 's/\r$//' "$name.sim.out" >"$name.sim.lines"
}

# pair SIM_BUILD RECV_BUILD [EXTENSION]: one run, recorded to SIM-to-RECV.EXTENSION (rec
# by default).
pair() {
    local name="$1-to-$2${3:+-$3}" recording="$1-to-$2${3:+-$3}.${3:-rec}"
    local -n sim_command="$1_sim" recv_command="$2_recv"
    start_receiver "$name" "$recording" "${recv_command[@]}"
    run_model "$name" "${sim_command[@]}"
    wait_receiver "$name"
    [ -s "$recording" ] || fail "$name: nothing arrived"
    echo "$name: $(wc -c <"$recording") bytes"
}

for sender in "${builds[@]}"; do
    for receiver in "${builds[@]}"; do
        pair "$sender" "$receiver"
    done
done
for sender in "${builds[@]}"; do
    for receiver in "${builds[@]}"; do
        cmp linux-to-linux.rec "$sender-to-$receiver.rec" ||
            fail "$sender-to-$receiver: the stream differs from Linux to Linux"
    done
    diff linux-to-linux.sim.lines "$sender-to-linux.sim.lines" ||
        fail "the $sender simulator printed other lines than the Linux one"
done
echo "all ${#builds[@]}x${#builds[@]} pairings of ${builds[*]} received the same stream"

[ -n "$node" ] || exit 0
own="${builds[1]}"
pair linux "$own" mcap
"$native_bin/wenlox-convert" "linux-to-$own-mcap.mcap" "linux-to-$own-mcap.rec" >/dev/null ||
    fail "the native wenlox-convert does not read the $own receiver's .mcap"
cmp linux-to-linux.rec "linux-to-$own-mcap.rec" ||
    fail "the $own receiver's .mcap gives back another stream than Linux to Linux"
"$native_bin/wenlox-recv" --input linux-to-linux.rec --format jsonl --quiet >linux-to-linux.jsonl 2>linux-to-linux.jsonl.err ||
    fail "the native wenlox-recv does not read linux-to-linux.rec"
"$node" "$here/mcap_channels.mjs" "linux-to-$own-mcap.mcap" linux-to-linux.rec linux-to-linux.jsonl ||
    fail "the container's own library reads the $own receiver's .mcap otherwise"
