# The receivers, simulations and checks the publishing suites share, sourced after
# nats-servers.sh. Every wait polls for its event, up to nats_timeout_s.

# enter_suite BIN_DIR WORK_DIR: skips the suite (exit 77) where the tools are not built,
# else makes WORK_DIR afresh, goes there and stops every tool and server on exit.
enter_suite() {
    local bin="$1" work="$2" program
    for program in wenlox-recv wenlox-sim; do
        [ -x "$bin/$program" ] || { echo "skipped: no $bin/$program"; exit 77; }
    done
    rm -rf "$work"
    mkdir -p "$work"
    cd "$work"
    trap 'stop_tools; nats_stop_servers' EXIT
}

# write_model FILE SIMULATION_NAME BLOCKS PERIOD STOP_TIME [OBJECT_PREFIX]: a model of
# BLOCKS wenlox blocks sampled every PERIOD s for STOP_TIME s, object I named PREFIXI.
write_model() {
    local file="$1" name="$2" blocks="$3" period="$4" stop="$5" prefix="${6:-object}" i
    {
        printf '{"stopTime": %s, "blocks": [\n' "$stop"
        for ((i = 1; i <= blocks; ++i)); do
            [ "$i" -gt 1 ] && printf ',\n'
            printf '{"parameters": {"SamplePeriod": %s, "HostAddress": "127.0.0.1", "Port": 5050,' "$period"
            printf ' "MeshName": "cube", "ObjectName": "%s%d", "ObjectValues6": [0, 0, 0, 1, 1, 1],' "$prefix" "$i"
            printf ' "ObjectValues3": [0, 0, 0], "SimulationName": "%s", "ParentName": "",' "$name"
            printf ' "StaticObject": 0},\n "inputs": [{"sine": {"amplitude": %d, "frequency": 1}},' "$i"
            printf ' {"ramp": {"slope": 0.5}}, 0, 0, 0, 0, 1, 2, 3]}'
        done
        printf '\n]}\n'
    } >"$file"
}

# wait_for DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_for() {
    local description="$1" deadline=$(($(nats_now_ms) + nats_timeout_s * 1000))
    shift
    until "$@"; do
        [ "$(nats_now_ms)" -lt "$deadline" ] || nats_fail "timed out waiting for $description"
        sleep 0.05
    done
}

# wait_exit DESCRIPTION PID [EXPECTED_STATUS]: waits for a child to end with the status.
wait_exit() {
    local description="$1" pid="$2" expected="${3:-0}" status=0
    local deadline=$(($(nats_now_ms) + nats_timeout_s * 2000))
    while kill -0 "$pid" 2>/dev/null && [ "$(ps -o stat= -p "$pid" | cut -c1)" != Z ]; do
        [ "$(nats_now_ms)" -lt "$deadline" ] || nats_fail "$description still running"
        sleep 0.05
    done
    wait "$pid" || status=$?
    [ "$status" -eq "$expected" ] || nats_fail "$description ended with status $status, expected $expected"
}

# start_receiver NAME ARGS...: wenlox-recv on a free port in the background, its output
# in NAME.out and NAME.err; sets receiver_pid and receiver_port once it listens.
start_receiver() {
    local name="$1"
    shift
    "$bin/wenlox-recv" --port 0 "$@" >"$name.out" 2>"$name.err" &
    receiver_pid=$!
    tool_pids+=("$receiver_pid")
    wait_for "$name to listen" grep -q "listening on" "$name.err"
    receiver_port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$name.err" | grep -o '[0-9]*$')
}

# published_run FILE CONNECTION: the run id that the receiver gave connection N, once it
# said so.
published_run() {
    wait_for "connection $2 to be published ($1)" grep -q "connection $2 is published as run " "$1"
    sed -n "s/^connection $2 is published as run //p" "$1" | head -1
}

# records_in FILE: the number of records of the summary in FILE ("(N in all)").
records_in() { sed -n 's/.*(\([0-9]*\) in all).*/\1/p' "$1" | tail -1; }

same_bytes() {
    cmp -s "$1" "$2" || nats_fail "$3: $1 ($(stat -c %s "$1") bytes) and $2 ($(stat -c %s "$2") bytes) differ"
}

tool_pids=()
stop_tools() {
    local pid
    for pid in "${tool_pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
}
