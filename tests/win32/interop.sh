#!/usr/bin/env bash
# The Windows block and the Linux block stream to each other's receiver.
#
#   interop.sh NATIVE_BIN WIN32_BIN WINE_RUNNER MODEL WORK_DIR [NODE]
#
# The model runs four times, under every pairing of wenlox-sim and wenlox-recv:
# Linux to Linux, Windows to Windows (both under Wine), Windows to Linux and
# Linux to Windows. Each receiver records the stream as it arrives. Every
# recording must be byte for byte the Linux-to-Linux one, which the end-to-end
# suites of both builds check against the encoder; and the two simulators must
# print the same lines. With NODE (the Windows receiver writes .mcap files), a
# fifth run goes to the Windows receiver's --record FILE.mcap, which the native
# wenlox-convert and the container's own library must read as that same stream.
# Exit 77 (skipped) when the native build is missing.
set -euo pipefail

native_bin="$1" win32_bin="$2" wine_runner="$3" model="$4" work="$5" node="${6:-}"
readonly skipped=77 start_timeout_s=30 run_timeout_s=60
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

native_files=(wenlox-sim wenlox-recv wenlox.mexa64)
[ -n "$node" ] && native_files+=(wenlox-convert)
for file in "${native_files[@]}"; do
    if [ ! -f "$native_bin/$file" ]; then
        echo "skipped: the native build has no $native_bin/$file"
        exit "$skipped"
    fi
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

linux_sim=("$native_bin/wenlox-sim")
linux_recv=("$native_bin/wenlox-recv")
windows_sim=($wine_runner "$win32_bin/wenlox-sim.exe")
windows_recv=($wine_runner "$win32_bin/wenlox-recv.exe")

# pair NAME SIM RECV [EXTENSION]: one run, recorded to NAME.EXTENSION (rec by default).
pair() {
    local name="$1" sim="$2" recv="$3" recording="$1.${4:-rec}"
    local -n sim_command="$sim" recv_command="$recv"
    start_receiver "$name" "$recording" "${recv_command[@]}"
    run_model "$name" "${sim_command[@]}"
    wait_receiver "$name"
    [ -s "$recording" ] || fail "$name: nothing arrived"
    echo "$name: $(wc -c <"$recording") bytes"
}

pair linux-to-linux linux_sim linux_recv
pair windows-to-windows windows_sim windows_recv
pair windows-to-linux windows_sim linux_recv
pair linux-to-windows linux_sim windows_recv

for name in windows-to-windows windows-to-linux linux-to-windows; do
    cmp linux-to-linux.rec "$name.rec" || fail "$name: the stream differs from Linux to Linux"
done
diff linux-to-linux.sim.lines windows-to-linux.sim.lines ||
    fail "the Windows simulator printed other lines than the Linux one"
echo "every pairing received the same stream"

[ -n "$node" ] || exit 0
pair linux-to-windows-mcap linux_sim windows_recv mcap
"$native_bin/wenlox-convert" linux-to-windows-mcap.mcap linux-to-windows-mcap.rec >/dev/null ||
    fail "the native wenlox-convert does not read the Windows receiver's .mcap"
cmp linux-to-linux.rec linux-to-windows-mcap.rec ||
    fail "the Windows receiver's .mcap gives back another stream than Linux to Linux"
"$native_bin/wenlox-recv" --input linux-to-linux.rec --format jsonl --quiet >linux-to-linux.jsonl 2>linux-to-linux.jsonl.err ||
    fail "the native wenlox-recv does not read linux-to-linux.rec"
"$node" "$here/mcap_channels.mjs" linux-to-windows-mcap.mcap linux-to-linux.rec linux-to-linux.jsonl ||
    fail "the container's own library reads the Windows receiver's .mcap otherwise"
