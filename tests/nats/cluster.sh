#!/usr/bin/env bash
# Three simulations through two receivers at once into a three-node cluster whose streams
# keep three copies; the node that leads the records stream is killed in the middle of
# the runs and started again. Every run replayed from the cluster is byte for byte its
# local recording: no gap, no duplicate.
#
#   cluster.sh BIN_DIR LAST_MESSAGES_HELPER WORK_DIR
set -euo pipefail

bin="$1" work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/nats-servers.sh"
source "$here/nats-runs.sh"
enter_suite "$bin" "$work"

nats_start_servers "$work/cluster" 3
publish=(--publish "$(nats_urls)" --publish-replicas 3 --publish-wait 120 --format none)
start_receiver a --site site-a --record a.rec "${publish[@]}"
receiver_a=$receiver_pid port_a=$receiver_port
start_receiver b --site site-b --record b.rec "${publish[@]}"
receiver_b=$receiver_pid port_b=$receiver_port

sims=()
for n in 1 2 3; do
    write_model "sim$n.json" "cluster run $n" 4 0.01 6 "part$n-"
    port=$port_a
    [ "$n" -eq 3 ] && port=$port_b
    "$bin/wenlox-sim" --realtime --port "$port" "sim$n.json" >"sim$n.out" 2>"sim$n.err" &
    sims+=($!)
    tool_pids+=($!)
done
# Both runs of a are live before its second connection is counted as such.
runs=("$(published_run a.err 1)" "$(published_run a.err 2)" "$(published_run b.err 1)")
files=(a.rec a-2.rec b.rec)

has_leader() { leader="$(nats_stream_leader WENLOX_RECORDS)" && [ -n "$leader" ]; }
wait_for "a leader of WENLOX_RECORDS" has_leader
killed="${leader#n}"
echo "killing the leader n$killed in the middle of the runs"
nats_kill "$killed"
new_leader() { has_leader && [ "$leader" != "n$killed" ]; }
wait_for "a new leader of WENLOX_RECORDS" new_leader
echo "n${leader#n} leads now; n$killed starts again"
nats_restart "$killed"

for pid in "${sims[@]}"; do wait_exit wenlox-sim "$pid"; done
summaries() { [ "$(grep -c 'in all' "$1")" -eq "$2" ]; }
wait_for "the summaries of a" summaries a.out 2
wait_for "the summary of b" summaries b.out 1
kill -INT "$receiver_a" "$receiver_b"
wait_exit "receiver a" "$receiver_a"
wait_exit "receiver b" "$receiver_b"
if grep -h "not taken\|not acknowledged" a.err b.err; then nats_fail "a run lost records"; fi

for i in 0 1 2; do
    "$bin/wenlox-recv" --input "$(nats_urls)" --run "${runs[$i]}" --format none \
        --record "replayed-$i.rec" >"replayed-$i.out" 2>"replayed-$i.err"
    same_bytes "${files[$i]}" "replayed-$i.rec" "run ${runs[$i]} replayed from the cluster"
    echo "${runs[$i]}: $(stat -c %s "${files[$i]}") bytes, identical"
done
echo "all cases passed"
