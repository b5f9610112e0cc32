#!/usr/bin/env bash
# Publishing into a three-node cluster on this machine, three replicas: a run of 256
# blocks at 255 samples/s in real time (records lost, the receiver's CPU per record with
# publishing and without), a replay from the stream beside reading the .rec, and the
# latency of a live run's frames beside the direct stream (wenlox-frame-latency).
#
#   nats-bench.sh BIN_DIR WORK_DIR [SECONDS]
set -euo pipefail

bin="$(cd "$1" && pwd)" work="$2" seconds="${3:-10}"
here="$(cd "$(dirname "$0")/../../tests/nats" && pwd)"
source "$here/nats-servers.sh"
source "$here/nats-runs.sh"
nats_timeout_s=300
rm -rf "$work"
mkdir -p "$work"
cd "$work"
trap 'stop_tools; nats_stop_servers' EXIT

# cpu_seconds FILE: user + system seconds of the children, from bash's `times`.
cpu_seconds() {
    tail -1 "$1" | perl -ne 'my $t = 0; while (/(\d+)m([\d.]+)s/g) { $t += $1 * 60 + $2 } print "$t\n"'
}

# receive NAME ARGS...: wenlox-recv for one run of the model, its CPU time in NAME.cpu.
receive() {
    local name="$1"
    shift
    ( "$bin/wenlox-recv" --port 0 --once --format none "$@" >"$name.out" 2>"$name.err"; times >"$name.cpu" ) &
    local shell=$!
    wait_for "$name to listen" grep -q "listening on" "$name.err"
    local port
    port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$name.err" | grep -o '[0-9]*$')
    "$bin/wenlox-sim" --realtime --port "$port" bench.json >"$name.sim.out" 2>"$name.sim.err"
    wait "$shell"
}

# calc EXPRESSION: the value of a Perl expression, printed with PRINTF_FORMAT.
calc() { perl -e "printf('$1', $2)"; }

nats_start_servers "$work/cluster" 3
# 1/255 s is the shortest period a block takes; a hair above it.
write_model bench.json "bench" 256 0.0039216 "$seconds"

receive direct --record direct.rec
receive published --record published.rec --publish "$(nats_urls)" --publish-replicas 3 \
    --publish-wait 300 --site bench
records="$(records_in published.out)"
run="$(published_run published.err 1)"
lost=0
if line="$(grep -m1 'were not taken' published.err)"; then
    lost="$(sed 's/.*records; \([0-9]*\) were.*/\1/' <<<"$line")"
fi
unacknowledged="$(grep -c 'not acknowledged' published.err || true)"

start=$(nats_now_ms)
"$bin/wenlox-recv" --input "$(nats_url 0)" --run "$run" --format none >replay.out 2>replay.err
replay_ms=$(($(nats_now_ms) - start))
start=$(nats_now_ms)
"$bin/wenlox-recv" --input published.rec --format none >file.out 2>file.err
file_ms=$(($(nats_now_ms) - start))
replayed="$(records_in replay.out)"

# 3 objects at 100 Hz: from the block's send to the receiver's printed record, and to a
# subscriber's frame, in the same run.
latency_port="$(nats_free_ports 1)"
"$bin/wenlox-recv" --port "$latency_port" --once --format jsonl --publish "$(nats_urls)" \
    --publish-replicas 3 --site latency 2>latency.err |
    "$bin/wenlox-frame-latency" "$latency_port" "$(nats_url 0)" 1000 >latency.txt
read -r _ direct_count direct_p50 direct_p99 < <(grep '^direct ' latency.txt)
read -r _ frame_count frame_p50 frame_p99 < <(grep '^published ' latency.txt)

direct_cpu="$(cpu_seconds direct.cpu)" published_cpu="$(cpu_seconds published.cpu)"
printf '\nPublishing into NATS JetStream: three nodes on this machine, three replicas\n'
printf '  %-58s %s\n' "256 blocks at 255 samples/s for $seconds s, records" "$records"
printf '  %-58s %s (target 0); runs not acknowledged: %s\n' "records lost" "$lost" "$unacknowledged"
printf '  %-58s %s\n' "replayed from the stream, records" "$replayed"
printf '  %-58s %s s with --publish, %s s without\n' "receiver CPU (user + system)" "$published_cpu" "$direct_cpu"
printf '  %-58s %s us\n' "publishing's CPU per record" \
    "$(calc %.2f "($published_cpu - $direct_cpu) * 1e6 / $records")"
printf '  %-58s %s records/s (%s ms)\n' "replay from the stream into --format none" \
    "$(calc %.0f "$replayed * 1000 / ($replay_ms + 1)")" "$replay_ms"
printf '  %-58s %s records/s (%s ms)\n' "reading the same run's .rec into --format none" \
    "$(calc %.0f "$records * 1000 / ($file_ms + 1)")" "$file_ms"
printf '  %-58s p50 %s ms, p99 %s ms (%s of 1000 steps)\n' \
    "3 objects at 100 Hz, send to a subscriber's frame" "$frame_p50" "$frame_p99" "$frame_count"
printf '  %-58s p50 %s ms, p99 %s ms (%s of 1000 steps)\n' \
    "the same run, send to the receiver's printed record" "$direct_p50" "$direct_p99" "$direct_count"
