#!/usr/bin/env bash
# SIGINT and SIGTERM end wenlox-recv, wenlox-play and wenlox-sim in every state they can
# wait in, with the summary of what was received and its recording complete.
#
#   signals.sh BIN_DIR MODEL WORK_DIR                       the native tools
#   signals.sh BIN_DIR MODEL WORK_DIR WIN32_BIN WINE_RUNNER  the Windows tools under Wine
#
# Each case starts a tool, waits until it is in the state (by what it prints, or by what
# the kernel says it waits in or holds in its sockets), sends the signal and waits for the
# tool to end. The time from the signal to the exit is printed for each case; the limit
# checked here is a generous one, for busy machines. A tool blocked in a send or a connect
# ends about half a second after the signal, when its stop watchdog gives up waiting.
# The peer that never reads is a few lines of Perl (perl-base is in every Debian).
#
# Under Wine, SIGINT reaches a console program as Ctrl-C; SIGTERM ends the process
# without a word, as Windows has no such signal, so only SIGINT is sent there. Windows
# has no FIFOs either: the cases of a FIFO are the native ones. The native tools (BIN_DIR)
# record the known run and send to the Windows receiver.
set -euo pipefail

bin="$1" model="$2" work="$3" win32_bin="${4:-}"
shift 3
[ $# -gt 0 ] && shift
wine_runner=("$@")
readonly event_timeout_s=60 exit_timeout_s=20

for program in wenlox-recv wenlox-play wenlox-sim; do
    if [ ! -x "$bin/$program" ]; then
        echo "skipped: no $bin/$program"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work"
cd "$work"

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    exec 3>&- 2>/dev/null || true
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

now_ms() { date +%s%3N; }

# wait_for DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_for() {
    local description="$1" deadline=$(($(now_ms) + event_timeout_s * 1000))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "timed out waiting for $description"
        sleep 0.05
    done
}

# stop_tool CASE SIGNAL PID EXPECTED_STATUS: sends SIGNAL to the child PID and waits for
# its exit.
stop_tool() {
    local name="$1" signal="$2" pid="$3" expected="$4" child="$3" sent status=0
    sent="$(now_ms)"
    kill "-$signal" "$pid"
    local deadline=$((sent + exit_timeout_s * 1000))
    while kill -0 "$child" 2>/dev/null; do
        # A zombie counts as ended: wait collects it below.
        [ "$(ps -o stat= -p "$child" 2>/dev/null | cut -c1)" = Z ] && break
        [ "$(now_ms)" -lt "$deadline" ] || fail "$name: still running $exit_timeout_s s after SIG$signal"
        sleep 0.01
    done
    wait "$child" || status=$?
    printf '%-44s SIG%-4s exit %3d after %4d ms\n' "$name" "$signal" "$status" $(($(now_ms) - sent))
    [ "$status" -eq "$expected" ] || fail "$name: exit status $status, expected $expected"
}

# Windows programs end their lines in CR LF.
listening_port() { sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)\r\{0,1\}$/\1/p' "$1"; }
has_line() { grep -q -- "$2" "$1" 2>/dev/null; }
# What the process waits in, as the kernel names it: wait_for_partner in the open of a
# FIFO without a writer, pipe_read (or anon_pipe_read) in a read of one.
waits_in() { grep -q -E "$2" "/proc/$1/wchan" 2>/dev/null; }

# A model of this port, and a recording of one run of it.
model_for_port() {
    sed "s/\"Port\": *[0-9]*/\"Port\": $1/" "$model" >"$2"
}

"$bin/wenlox-recv" --port 0 --once --format none --record known.rec >known.out 2>known.err &
pids+=($!)
recorder=$!
wait_for "the recorder to listen" has_line known.err "^listening on"
model_for_port "$(listening_port known.err)" model.json
"$bin/wenlox-sim" model.json --stop-time 1 >/dev/null
wait "$recorder" || fail "the recorder of the known run failed"
known_bytes="$(stat -c %s known.rec)"
[ "$known_bytes" -gt 60 ] || fail "the known run recorded $known_bytes bytes"

# A recording longer than the sender's socket buffer and a receive buffer that is never
# read (so never grows past its first size) hold together: repeated runs of the known one.
buffers_bytes=$(($(awk '{print $3}' /proc/sys/net/ipv4/tcp_wmem) +
    $(awk '{print $2}' /proc/sys/net/ipv4/tcp_rmem)))
cp known.rec long.rec
while [ "$(stat -c %s long.rec)" -le "$buffers_bytes" ]; do
    cat long.rec long.rec >longer.rec
    mv longer.rec long.rec
done

# A listener that never accepts, on a port of the kernel's choice, which it writes to
# FILE. Its backlog holds one connection: with `full` one of its own, so that the next
# connect waits for an answer to its SYN that never comes; otherwise the tool's, whose
# data nobody reads. Sets $listener.
start_stalled_listener() {
    local fill="$1" file="$2"
    : >"$file"
    perl -MSocket -e '
        my $fill = shift;
        my $any = pack_sockaddr_in(0, inet_aton("127.0.0.1"));
        my $server;
        socket($server, PF_INET, SOCK_STREAM, 0) && bind($server, $any) && listen($server, 0)
            or die "listen: $!\n";
        my ($port) = unpack_sockaddr_in(getsockname($server));
        my $to = pack_sockaddr_in($port, inet_aton("127.0.0.1"));
        our $client;
        if ($fill eq "full") {
            socket($client, PF_INET, SOCK_STREAM, 0) && connect($client, $to)
                or die "connect: $!\n";
        }
        $| = 1;
        print "$port\n";
        sleep;
    ' "$fill" >"$file" &
    listener=$!
    pids+=($!)
    wait_for "the stalled listener to listen" has_line "$file" '^[0-9][0-9]*$'
}

# The sockets towards PORT in /proc/net/tcp, as "STATE TX_QUEUE" (hexadecimal).
sockets_to() {
    awk -v port=":$(printf %04X "$1")" '$3 ~ port "$" { split($5, queue, ":"); print $4, queue[1] }' \
        /proc/net/tcp
}
# A connect to PORT waits for an answer to its SYN.
connecting_to() { sockets_to "$1" | grep -q '^02 '; }
# The queue of the connection to PORT holds bytes the receiver does not take, and nothing
# has joined them over the last few looks: the sender waits in a send.
queue_seen="" steady_looks=0
send_stalled() {
    local queue
    queue="$(sockets_to "$1" | sed -n 's/^01 //p')"
    if [ -n "$queue" ] && [ "$queue" != 00000000 ] && [ "$queue" = "$queue_seen" ]; then
        steady_looks=$((steady_looks + 1))
    else
        steady_looks=0
    fi
    queue_seen="$queue"
    [ "$steady_looks" -ge 5 ]
}

# stalled_cases SIGNAL LAUNCHER SUFFIX: wenlox-play and wenlox-sim blocked in a send to a
# receiver that stopped reading and in a connect to a listener whose backlog is full. A
# stop request cannot end either call (the transport retries it); the tool still ends,
# with the lines and the status of any interruption. LAUNCHER PROGRAM ARGS... starts a
# tool and sets $launched; SUFFIX is the programs' file name extension.
stalled_cases() {
    local signal="$1" launch="$2" suffix="$3" state fill tool port waited
    for state in send connect; do
        fill=none waited=send_stalled
        [ "$state" = connect ] && fill=full waited=connecting_to
        for tool in play sim; do
            start_stalled_listener "$fill" stalled.port
            port="$(cat stalled.port)"
            : >stalled.out
            : >stalled.err
            if [ "$tool" = play ]; then
                "$launch" wenlox-play long.rec --port "$port" >stalled.out 2>stalled.err
            else
                model_for_port "$port" stalled.json
                "$launch" wenlox-sim stalled.json --stop-time inf >stalled.out 2>stalled.err
            fi
            queue_seen="" steady_looks=0
            wait_for "wenlox-$tool$suffix to block in $state" "$waited" "$port"
            if [ "$tool" = play ]; then
                stop_tool "wenlox-play$suffix blocked in $state" "$signal" "$launched" 0
                has_line stalled.out "^sent [0-9]* records from long.rec to 127.0.0.1:$port (interrupted)" ||
                    fail "wenlox-play$suffix blocked in $state: $(cat stalled.out stalled.err)"
            else
                stop_tool "wenlox-sim$suffix blocked in $state" "$signal" "$launched" 130
                has_line stalled.err "^wenlox-sim: no send failed" &&
                    has_line stalled.err "^wenlox-sim: interrupted after t = [0-9]" ||
                    fail "wenlox-sim$suffix blocked in $state: $(cat stalled.err)"
            fi
            kill "$listener"
            wait "$listener" 2>/dev/null || true
        done
    done
}

start_native() {
    local program="$1"
    shift
    "$bin/$program" "$@" &
    launched=$!
    pids+=($!)
}

# Under Wine: the Windows receiver and player.
if [ -n "$win32_bin" ]; then
    # The runner execs Wine, which becomes the Windows program's own process: its pid is
    # the one to signal and to wait for.
    start_windows() {
        local program="$1"
        shift
        "${wine_runner[@]}" "$win32_bin/$program.exe" "$@" &
        windows_pid=$!
        launched=$!
        pids+=($!)
    }

    : >idle.err
    start_windows wenlox-recv --port 0 >idle.out 2>idle.err
    wait_for "wenlox-recv.exe to listen" has_line idle.err "^listening on"
    stop_tool "wenlox-recv.exe waiting for a connection" INT "$windows_pid" 0

    : >live.err
    start_windows wenlox-recv --port 0 --record live.rec >live.out 2>live.err
    wait_for "wenlox-recv.exe to listen" has_line live.err "^listening on"
    receiver=$windows_pid
    port="$(listening_port live.err)"
    "$bin/wenlox-play" known.rec --port "$port" --realtime=0.1 >live.play 2>&1 &
    pids+=($!)
    wait_for "coordinates to arrive" has_line live.out "^coordinate"
    stop_tool "wenlox-recv.exe receiving a simulation" INT "$receiver" 0
    wait_for "the summary" has_line live.out "^connection 1: interrupted"
    summary_bytes="$(sed -n 's/.* coordinate ([0-9]* in all), \([0-9]*\) bytes\r\{0,1\}$/\1/p' live.out)"
    [ "$summary_bytes" = "$(stat -c %s live.rec)" ] ||
        fail "the summary counts $summary_bytes bytes, the recording holds $(stat -c %s live.rec)"

    for program in wenlox-recv wenlox-play; do
        : >view.out
        if [ "$program" = wenlox-recv ]; then
            start_windows wenlox-recv --input known.rec --format none --view 127.0.0.1:0 >view.out 2>view.err
        else
            start_windows wenlox-play known.rec --realtime=100 --view 127.0.0.1:0 >view.out 2>view.err
        fi
        wait_for "the view to be served" has_line view.out "known.rec"
        stop_tool "$program.exe serving the view" INT "$windows_pid" 0
    done

    stalled_cases INT start_windows .exe
    echo "every Windows tool ended on Ctrl-C"
    exit 0
fi

# Each file a wait reads is emptied here first: the shell opens (and truncates) a
# background job's files only once the job is forked, so the previous round's lines
# could otherwise be read as this round's.
for signal in INT TERM; do
    # wenlox-recv waiting for a connection.
    : >idle.err
    "$bin/wenlox-recv" --port 0 >idle.out 2>idle.err &
    pids+=($!)
    wait_for "wenlox-recv to listen" has_line idle.err "^listening on"
    stop_tool "wenlox-recv waiting for a connection" "$signal" $! 0

    # wenlox-recv receiving a simulation that never ends: its summary and recording hold
    # everything that arrived.
    : >live.out
    : >live.err
    "$bin/wenlox-recv" --port 0 --record live.rec >live.out 2>live.err &
    pids+=($!)
    receiver=$!
    wait_for "wenlox-recv to listen" has_line live.err "^listening on"
    model_for_port "$(listening_port live.err)" live.json
    "$bin/wenlox-sim" live.json --stop-time inf --realtime=10 >live.sim 2>&1 &
    pids+=($!)
    simulation=$!
    wait_for "coordinates to arrive" has_line live.out "^coordinate"
    stop_tool "wenlox-recv receiving a simulation" "$signal" "$receiver" 0
    has_line live.out "^connection 1: interrupted" || fail "no interrupted summary: $(cat live.out)"
    summary_bytes="$(sed -n 's/.* coordinate ([0-9]* in all), \([0-9]*\) bytes$/\1/p' live.out)"
    [ "$summary_bytes" = "$(stat -c %s live.rec)" ] ||
        fail "the summary counts $summary_bytes bytes, the recording holds $(stat -c %s live.rec)"
    stop_tool "wenlox-sim streaming without end" "$signal" "$simulation" 130

    # wenlox-recv and wenlox-play blocked in open on a FIFO that has no writer.
    rm -f pipe
    mkfifo pipe
    "$bin/wenlox-recv" --input pipe >open.out 2>open.err &
    pids+=($!)
    wait_for "wenlox-recv to wait in open" waits_in $! partner
    stop_tool "wenlox-recv --input blocked in open" "$signal" $! 0
    "$bin/wenlox-play" pipe --port 9 >play-open.out 2>play-open.err &
    pids+=($!)
    wait_for "wenlox-play to wait in open" waits_in $! partner
    stop_tool "wenlox-play blocked in open" "$signal" $! 0

    # wenlox-recv reading a FIFO whose writer sent one run and stays: the summary counts
    # the run's records, and says it was interrupted.
    rm -f pipe
    mkfifo pipe
    "$bin/wenlox-recv" --input pipe --format none >read.out 2>read.err &
    pids+=($!)
    reader=$!
    exec 3>pipe
    cat known.rec >&3
    wait_for "wenlox-recv to wait in read" waits_in "$reader" pipe_read
    stop_tool "wenlox-recv --input reading a FIFO" "$signal" "$reader" 0
    exec 3>&-
    has_line read.out "^pipe: interrupted" || fail "no interrupted summary: $(cat read.out)"
    has_line read.out "(47 in all), $known_bytes bytes" || fail "records lost: $(cat read.out)"

    # wenlox-convert reading a FIFO whose writer sent one run and stays: it says it was
    # interrupted, exits 130 and leaves no OUT, not even the partial one.
    if [ -x "$bin/wenlox-convert" ]; then
        rm -f pipe converted.mcap converted.mcap.partial
        mkfifo pipe
        "$bin/wenlox-convert" pipe converted.mcap >convert.out 2>convert.err &
        pids+=($!)
        converter=$!
        exec 3>pipe
        cat known.rec >&3
        wait_for "wenlox-convert to wait in read" waits_in "$converter" pipe_read
        stop_tool "wenlox-convert reading a FIFO" "$signal" "$converter" 130
        exec 3>&-
        has_line convert.err "^wenlox-convert: interrupted; converted.mcap was not written$" ||
            fail "wenlox-convert did not say it was interrupted: $(cat convert.out convert.err)"
        [ ! -e converted.mcap ] && [ ! -e converted.mcap.partial ] ||
            fail "wenlox-convert left a file behind: $(ls converted.mcap*)"
    fi

    # Serving the view after a recording was shown.
    for tool in recv play; do
        : >view.out
        if [ "$tool" = recv ]; then
            "$bin/wenlox-recv" --input known.rec --format none --view 127.0.0.1:0 >view.out 2>view.err &
        else
            "$bin/wenlox-play" known.rec --realtime=100 --view 127.0.0.1:0 >view.out 2>view.err &
        fi
        pids+=($!)
        wait_for "the view to be served" has_line view.out "known.rec"
        stop_tool "wenlox-$tool serving the view" "$signal" $! 0
    done

    stalled_cases "$signal" start_native ""
done

# A stream that loses its framing stops there, by itself, says so and exits 2: a FIFO
# whose writer sends zeros without end (a device itself is refused as no recording).
"$bin/wenlox-recv" --port 0 --format none >sink.out 2>sink.err &
pids+=($!)
sink=$!
wait_for "wenlox-recv to listen" has_line sink.err "^listening on"
for tool in recv play; do
    rm -f zeros
    mkfifo zeros
    cat /dev/zero >zeros 2>/dev/null &
    pids+=($!)
    status=0
    if [ "$tool" = recv ]; then
        timeout "$exit_timeout_s" "$bin/wenlox-recv" --input zeros >zero.out 2>zero.err || status=$?
        report=zero.out
    else
        timeout "$exit_timeout_s" "$bin/wenlox-play" zeros --port "$(listening_port sink.err)" \
            >zero.out 2>zero.err || status=$?
        report=zero.err
    fi
    [ "$status" -ne 124 ] || fail "wenlox-$tool kept reading an endless stream of zeros"
    [ "$status" -eq 2 ] || fail "wenlox-$tool exited $status on zeros: $(cat zero.out zero.err)"
    has_line "$report" "lost its framing at offset 0: 0x00 is no record type" ||
        fail "wenlox-$tool did not report the framing loss: $(cat zero.out zero.err)"
done
stop_tool "wenlox-recv after a client that sent nothing" INT "$sink" 0
echo "every tool ended on every signal"
