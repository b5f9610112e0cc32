#!/usr/bin/env bash
# wenlox-recv --publish against one real nats-server: a run published is replayed byte
# for byte, followed live from a second process, listed, and a late subscriber gets its
# simulation, objects and latest frame; odd names stay intact; no server at the start;
# a server away for longer than the buffer holds; refused credentials; MQTT clients
# receive the frames.
#
#   one_server.sh BIN_DIR LAST_MESSAGES_HELPER WORK_DIR
set -euo pipefail

bin="$1" last_messages="$2" work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/nats-servers.sh"
source "$here/nats-runs.sh"
enter_suite "$bin" "$work"

# Names a subject token may not hold, and bytes above 127 (UTF-8 of é, ü).
odd_simulation=$'run.a*b> c \xc3\xa9'
odd_object=$'arm.*> \xc3\xbc'
odd_site=$'lab.one *>\xc3\x9f'

case_published_run() {
    echo "== a run published: replay, follow, list, late subscriber, odd names"
    nats_start_servers "$work/published" 1
    write_model published.json "$odd_simulation" 3 0.02 2 "$odd_object"
    start_receiver published --once --format jsonl --record published.rec \
        --publish "$(nats_urls)" --site "$odd_site"
    "$bin/wenlox-sim" --realtime --port "$receiver_port" published.json >sim.out 2>sim.err &
    local sim=$! run site
    tool_pids+=("$sim")
    run="$(published_run published.err 1)"
    [[ "$run" =~ ^[A-Za-z0-9_-]+-[0-9]{8}T[0-9]{6}Z-[0-9]+$ ]] || nats_fail "run id $run"
    site="${run%-*-*}"
    [ "$site" = "lab_one_____" ] || nats_fail "site $site from $odd_site"
    "$bin/wenlox-recv" --input "$(nats_url 0)" --run "$run" --follow --format none \
        --record followed.rec >followed.out 2>followed.err &
    local follower=$!
    tool_pids+=("$follower")
    wait_exit wenlox-sim "$sim"
    wait_exit "the publishing receiver" "$receiver_pid"
    wait_exit "the follower" "$follower"
    same_bytes published.rec followed.rec "followed live"

    "$bin/wenlox-recv" --input "$(nats_url 0)" --run "$run" --format none --record replayed.rec \
        >replayed.out 2>replayed.err
    same_bytes published.rec replayed.rec "replayed"
    "$bin/wenlox-recv" --input "$(nats_url 0)" --run latest --format jsonl >latest.jsonl 2>latest.err
    grep '^{' published.out >published.jsonl
    same_bytes published.jsonl latest.jsonl "the latest run as jsonl"

    local records
    records="$(records_in published.err)"
    "$bin/wenlox-recv" --list-runs "$(nats_url 0)" >runs.txt
    grep -qxF "$site	$run	$odd_simulation	$(sed -n 's/.*"start":"\([^"]*\)".*/\1/p' <("$last_messages" "$(nats_url 0)" "$site" "$run") | head -1)	$records	ended" runs.txt ||
        nats_fail "--list-runs: $(cat runs.txt)"

    "$last_messages" "$(nats_url 0)" "$site" "$run" >late.txt
    local simulation_json objects_json
    simulation_json="$(grep -m1 '"type":1' published.jsonl | sed 's/^{"connection":1,/{/')"
    grep -qxF "simulation	$simulation_json" late.txt || nats_fail "late simulation: $(cat late.txt)"
    objects_json="[$(grep '"type":2' published.jsonl | sed 's/^{"connection":1,/{/' | paste -sd,)]"
    grep -qxF "objects	$objects_json" late.txt || nats_fail "late objects: $(grep objects late.txt)"
    grep -q '\\u00c3\\u00bc' <<<"$objects_json" || nats_fail "object names: $objects_json"
    local last_time
    last_time="$(grep '"type":3' published.jsonl | tail -1 | sed 's/.*"time":\([0-9]*\).*/\1/')"
    grep -q "^frame	{\"time\":$last_time,\"records\":$records," late.txt ||
        nats_fail "late frame, expected time $last_time: $(grep frame late.txt)"
    grep -q '^status	{"status":"ended"' late.txt || nats_fail "status: $(grep status late.txt)"
    nats_stop_servers
}

case_no_server_at_start() {
    echo "== no server at the start: received and recorded, published once one starts"
    nats_prepare_servers "$work/late-server" 1
    write_model late.json "late server" 2 0.01 2
    start_receiver late --once --format none --record late.rec --publish "$(nats_urls)" \
        --publish-wait 120
    "$bin/wenlox-sim" --port "$receiver_port" late.json >sim.out 2>sim.err
    wait_for "the run's summary" grep -q "in all" late.out
    [ "$(records_in late.out)" -eq 405 ] || nats_fail "recorded $(records_in late.out) of 405"
    kill -0 "$receiver_pid" || nats_fail "the receiver ended before any server took the run"
    nats_launch_servers
    wait_exit "the publishing receiver" "$receiver_pid"
    local run
    run="$(published_run late.err 1)"
    "$bin/wenlox-recv" --input "$(nats_url 0)" --run "$run" --format none --record back.rec \
        >back.out 2>back.err
    same_bytes late.rec back.rec "published after the server started"
    nats_stop_servers
}

case_server_away_past_the_buffer() {
    echo "== the server away for longer than the buffer holds: the loss counted exactly"
    nats_start_servers "$work/away" 1
    # 16 blocks at 250 Hz for 10 s: 40,000 coordinate records, 1.6 MB, past a 1 MB buffer.
    write_model away.json "away" 16 0.004 10
    start_receiver away --once --format none --record away.rec --publish "$(nats_urls)" \
        --publish-buffer 1 --publish-wait 120
    nats_kill 0
    "$bin/wenlox-sim" --port "$receiver_port" away.json >sim.out 2>sim.err
    wait_for "the run's summary" grep -q "in all" away.out
    nats_restart 0
    wait_exit "the publishing receiver" "$receiver_pid"
    local total published lost run
    total="$(records_in away.out)"
    local line
    line="$(grep -m1 ': published [0-9]* of [0-9]* records; [0-9]* were not taken by the servers within the publish buffer$' away.err)" ||
        nats_fail "no loss reported: $(cat away.err)"
    published="$(sed 's/.*published \([0-9]*\) of.*/\1/' <<<"$line")"
    lost="$(sed 's/.*records; \([0-9]*\) were.*/\1/' <<<"$line")"
    grep -q " of $total records" <<<"$line" || nats_fail "total in '$line', received $total"
    [ $((published + lost)) -eq "$total" ] && [ "$lost" -gt 0 ] || nats_fail "$line"
    run="$(published_run away.err 1)"
    "$bin/wenlox-recv" --input "$(nats_url 0)" --run "$run" --format none >back.out 2>back.err
    [ "$(records_in back.out)" -eq "$published" ] ||
        nats_fail "replayed $(records_in back.out) records, reported $published published"
    "$bin/wenlox-recv" --list-runs "$(nats_url 0)" | grep -q "	$run	.*	cut$" ||
        nats_fail "the run is not listed as cut"
    nats_stop_servers
}

case_refused_credentials() {
    echo "== refused credentials: a clear error, and receiving and recording go on"
    nats_start_servers "$work/token" 1 'authorization { token: "the-right-token" }'
    printf 'a-wrong-token\n' >wrong.token
    printf 'the-right-token\n' >right.token
    write_model token.json "token" 1 0.01 1
    start_receiver refused --once --format none --record refused.rec --publish "$(nats_urls)" \
        --nats-token-file wrong.token
    "$bin/wenlox-sim" --port "$receiver_port" token.json >sim.out 2>sim.err
    wait_exit "the refused receiver" "$receiver_pid"
    grep -q "^wenlox-recv: publishing to $(nats_url 0) stopped: the server refused the credentials (.*[Aa]uthoriz.*); receiving and recording go on$" refused.err ||
        nats_fail "no clear refusal: $(cat refused.err)"
    grep -q "a-wrong-token" refused.err refused.out && nats_fail "the token was printed"
    [ "$(records_in refused.out)" -eq 103 ] && [ "$(stat -c %s refused.rec)" -eq 4256 ] ||
        nats_fail "recorded $(records_in refused.out) records, $(stat -c %s refused.rec) bytes"
    start_receiver accepted --once --format none --record accepted.rec --publish "$(nats_urls)" \
        --nats-token-file right.token
    "$bin/wenlox-sim" --port "$receiver_port" token.json >sim.out 2>sim.err
    wait_exit "the accepted receiver" "$receiver_pid"
    "$bin/wenlox-recv" --input "$(nats_url 0)" --nats-token-file right.token --format none \
        --record back.rec >back.out 2>back.err
    same_bytes accepted.rec back.rec "published with the right token"
    nats_stop_servers
}

case_tls() {
    echo "== TLS: published to a server whose certificate the given authority signed"
    command -v openssl >/dev/null || { echo "   skipped: no openssl"; return 0; }
    mkdir -p tls
    openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=wenlox-test-ca \
        -keyout tls/ca.key -out tls/ca.pem 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout tls/server.key \
        -out tls/server.csr 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1\n' >tls/san.ext
    openssl x509 -req -in tls/server.csr -CA tls/ca.pem -CAkey tls/ca.key -CAcreateserial \
        -days 1 -extfile tls/san.ext -out tls/server.pem 2>/dev/null
    nats_start_servers "$work/tls-server" 1 \
        "tls { cert_file: \"$work/tls/server.pem\", key_file: \"$work/tls/server.key\" }"
    write_model tls.json "tls" 1 0.01 1
    start_receiver tls --once --format none --record tls.rec --publish "$(nats_urls)" \
        --nats-tls-ca tls/ca.pem
    "$bin/wenlox-sim" --port "$receiver_port" tls.json >sim.out 2>sim.err
    wait_exit "the receiver over TLS" "$receiver_pid"
    "$bin/wenlox-recv" --input "$(nats_url 0)" --nats-tls-ca tls/ca.pem --format none \
        --record back.rec >back.out 2>back.err
    same_bytes tls.rec back.rec "published over TLS"
    # Without the authority the server is not trusted: refused at once, named.
    if "$bin/wenlox-recv" --list-runs "$(nats_url 0)" >untrusted.out 2>untrusted.err; then
        nats_fail "--list-runs without TLS succeeded"
    fi
    grep -q "^wenlox-recv: cannot connect to $(nats_url 0): " untrusted.err ||
        nats_fail "no clear error without TLS: $(cat untrusted.err)"
    nats_stop_servers
}

case_mqtt_frames() {
    echo "== MQTT 3.1.1 clients receive the frames of a live run"
    command -v mosquitto_sub >/dev/null || { echo "   skipped: no mosquitto_sub"; return 0; }
    nats_start_servers "$work/mqtt" 1
    write_model mqtt.json "mqtt" 2 0.05 2
    # Line-buffered, so that its SUBACK shows while it waits.
    stdbuf -oL mosquitto_sub -V mqttv311 -h 127.0.0.1 -p "$(nats_mqtt_port)" -t 'wenlox/v1/mqttsite/+/frame' \
        -C 5 -d >mqtt.out 2>&1 &
    local subscriber=$!
    tool_pids+=("$subscriber")
    wait_for "the MQTT subscription" grep -q SUBACK mqtt.out
    start_receiver mqtt --once --format none --publish "$(nats_urls)" --site mqttsite
    "$bin/wenlox-sim" --realtime --port "$receiver_port" mqtt.json >sim.out 2>sim.err
    wait_exit "the publishing receiver" "$receiver_pid"
    wait_exit mosquitto_sub "$subscriber"
    [ "$(grep -c '^{"time":[0-9]*,"records":[0-9]*,"objects":\[{"type":3' mqtt.out)" -eq 5 ] ||
        nats_fail "MQTT frames: $(cat mqtt.out)"
    nats_stop_servers
}

case_published_run
case_no_server_at_start
case_server_away_past_the_buffer
case_refused_credentials
case_tls
case_mqtt_frames
echo "all cases passed"
