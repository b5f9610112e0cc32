// The plain ends of a loopback stream of coordinate messages: a receiver that
// drains with large reads and senders that make nothing but send calls. They
// are the floors that the transport, the block and the tools are held against.
#ifndef WENLOX_BENCH_ENDTOEND_STREAMS_H
#define WENLOX_BENCH_ENDTOEND_STREAMS_H

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "bench/platform/LoopbackSocket.h"

namespace wenlox::bench {

using Clock = std::chrono::steady_clock;

const int kCoordinateLength = 40;
// What the transport asks for in one read; the floor reads as much.
const int kLargeRead = 65535;

// When bytes arrived at a receiver. Rates are taken from the first read that
// goes past `skipBytes` (the start-up records) to the last read, so that
// connecting and announcing do not count.
struct StreamTiming {
    int64_t bytes = 0;
    int64_t bytesAtMark = 0;
    Clock::time_point mark;
    Clock::time_point last;
    bool complete = false;  // the peer closed before the time limit

    double seconds() const;
    double recordsPerSecond(int recordLength) const;
};

// Listens on 127.0.0.1 (port 0), accepts one client and drains it with large
// reads on a thread of its own until the client closes.
class LargeReadReceiver {
public:
    LargeReadReceiver(int64_t skipBytes, std::chrono::milliseconds limit);
    ~LargeReadReceiver();
    int port() const { return port_; }
    // Waits for the drain to end (bounded by the limit) and returns its timing.
    StreamTiming finish();

private:
    void drain();

    LoopbackSocket listener_;
    int port_;
    int64_t skipBytes_;
    std::chrono::milliseconds limit_;
    StreamTiming timing_;
    std::thread worker_;
};

// The message bytes of `count` coordinate records, back to back.
std::vector<unsigned char> coordinateStream(int count);

struct SendLoopResult {
    bool ok = false;
    int64_t sends = 0;
    double nanosecondsPerSend = 0.0;
    // The most bytes that were queued unacknowledged in the sender's kernel at
    // any sample, first and second half of the run: a receiver that keeps up
    // leaves both small; one that falls behind lets the second fill up.
    long backlogFirstHalf = 0;
    long backlogSecondHalf = 0;
};

// One send call of 40 bytes per record, `count` times, then an orderly close:
// what the block does per sample hit, minus everything but the system call.
SendLoopResult sendRecordByRecord(int port, int64_t count, bool noDelay,
                                  std::chrono::milliseconds limit);

// The fastest sender there is: the same records in chunks of 64 KiB.
SendLoopResult sendInLargeChunks(int port, int64_t records, std::chrono::milliseconds limit);

}  // namespace wenlox::bench

#endif
