# Real nats-server processes for the publishing suites, sourced by each of them.
#
#   nats_prepare_servers DIR COUNT [EXTRA_CONFIG]
#       writes one config per node in DIR (free loopback ports for clients, routes,
#       monitoring and, on node 0, MQTT; a store folder each; a cluster when COUNT > 1)
#   nats_launch_servers  starts the prepared nodes and waits until every node's
#       /healthz answers ok
#   nats_start_servers DIR COUNT [EXTRA_CONFIG]   both
#   nats_url N          nats://127.0.0.1:PORT of node N
#   nats_urls           every node's HOST:PORT, comma-separated, for --publish
#   nats_mqtt_port      node 0's MQTT port
#   nats_kill N         SIGKILL to node N (by its process id), reaped
#   nats_restart N      node N again with its config and store, waited for
#   nats_stop_servers   every node still running, by process id (also on EXIT)
#
# A node reports unavailable until a JetStream meta-leader exists, so a cluster is ready
# when all of its nodes say ok. No wait here is a fixed time: each polls for the event
# itself, up to nats_timeout_s.

nats_timeout_s=${nats_timeout_s:-60}
nats_dir=""
nats_count=0
declare -a nats_pids nats_client_ports nats_monitor_ports nats_route_ports
nats_mqtt=0

nats_now_ms() { date +%s%3N; }

nats_fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# nats_free_ports COUNT: COUNT distinct free loopback ports, one a line. They lie below
# the kernel's range of ephemeral ports, so that no outgoing connection takes one while a
# node is down between a kill and its restart. All are held open until all are chosen.
nats_free_ports() {
    local low
    low="$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)"
    perl -MSocket -e '
        my ($count, $low) = @ARGV;
        my @held;
        while (@held < $count) {
            my $port = 10000 + int(rand($low - 10000));
            socket(my $s, PF_INET, SOCK_STREAM, 0) or die "socket: $!";
            next unless bind($s, pack_sockaddr_in($port, inet_aton("127.0.0.1")));
            print "$port\n";
            push @held, $s;
        }' "$1" "$low"
}

nats_healthy() {
    curl -sf --max-time 2 "http://127.0.0.1:${nats_monitor_ports[$1]}/healthz" 2>/dev/null |
        grep -q '"ok"'
}

nats_wait_healthy() {
    local node="$1" deadline=$(($(nats_now_ms) + nats_timeout_s * 1000))
    until nats_healthy "$node"; do
        kill -0 "${nats_pids[$node]}" 2>/dev/null ||
            nats_fail "nats-server n$node ended: $(tail -5 "$nats_dir/n$node.log")"
        [ "$(nats_now_ms)" -lt "$deadline" ] ||
            nats_fail "nats-server n$node not healthy within $nats_timeout_s s"
        sleep 0.05
    done
}

nats_write_config() {
    local node="$1" extra="$2" routes="" other
    {
        echo "server_name: n$node"
        echo "listen: 127.0.0.1:${nats_client_ports[$node]}"
        echo "http: 127.0.0.1:${nats_monitor_ports[$node]}"
        echo "jetstream { store_dir: \"$nats_dir/s$node\" }"
        if [ "$node" -eq 0 ]; then echo "mqtt { listen: 127.0.0.1:$nats_mqtt }"; fi
        if [ "$nats_count" -gt 1 ]; then
            for ((other = 0; other < nats_count; ++other)); do
                if [ "$other" -eq "$node" ]; then continue; fi
                routes="$routes${routes:+, }nats-route://127.0.0.1:${nats_route_ports[$other]}"
            done
            echo "cluster { name: wenlox, listen: 127.0.0.1:${nats_route_ports[$node]}, routes: [$routes] }"
        fi
        if [ -n "$extra" ]; then printf '%s\n' "$extra"; fi
    } >"$nats_dir/n$node.conf"
}

nats_launch() {
    local node="$1"
    nats-server -c "$nats_dir/n$node.conf" >>"$nats_dir/n$node.log" 2>&1 &
    nats_pids[$node]=$!
}

nats_prepare_servers() {
    nats_dir="$1" nats_count="$2"
    local extra="${3:-}" node ports
    command -v nats-server >/dev/null || {
        echo "skipped: no nats-server"
        exit 77
    }
    mkdir -p "$nats_dir"
    mapfile -t ports < <(nats_free_ports $((3 * nats_count + 1)))
    for ((node = 0; node < nats_count; ++node)); do
        nats_client_ports[$node]=${ports[$((3 * node))]}
        nats_monitor_ports[$node]=${ports[$((3 * node + 1))]}
        nats_route_ports[$node]=${ports[$((3 * node + 2))]}
    done
    nats_mqtt=${ports[$((3 * nats_count))]}
    for ((node = 0; node < nats_count; ++node)); do nats_write_config "$node" "$extra"; done
}

nats_launch_servers() {
    local node
    for ((node = 0; node < nats_count; ++node)); do nats_launch "$node"; done
    for ((node = 0; node < nats_count; ++node)); do nats_wait_healthy "$node"; done
}

nats_start_servers() {
    nats_prepare_servers "$@"
    nats_launch_servers
}

nats_url() { echo "nats://127.0.0.1:${nats_client_ports[$1]}"; }

nats_urls() {
    local node list=""
    for ((node = 0; node < nats_count; ++node)); do
        list="$list${list:+,}127.0.0.1:${nats_client_ports[$node]}"
    done
    echo "nats://$list"
}

nats_mqtt_port() { echo "$nats_mqtt"; }

nats_kill() {
    local pid="${nats_pids[$1]:-}"
    [ -n "$pid" ] || return 0
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    nats_pids[$1]=""
}

nats_restart() {
    nats_launch "$1"
    nats_wait_healthy "$1"
}

nats_stop_servers() {
    local node
    for ((node = 0; node < nats_count; ++node)); do nats_kill "$node"; done
}

# The node that leads stream STREAM now (its server name, n0..), from any live node's
# monitoring endpoint; empty when none is known.
nats_stream_leader() {
    local stream="$1" node
    for ((node = 0; node < nats_count; ++node)); do
        [ -n "${nats_pids[$node]}" ] || continue
        curl -sf --max-time 2 "http://127.0.0.1:${nats_monitor_ports[$node]}/jsz?streams=true" 2>/dev/null |
            perl -0ne 'while (/"name":\s*"'"$stream"'".*?"leader":\s*"(n\d+)"/gs) { print "$1\n"; exit }' && return 0
    done
}
