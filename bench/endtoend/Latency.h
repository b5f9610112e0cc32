// Latency from the send of a record to its hand-out at the receiver, both ends
// on loopback in this process, the receiver woken by the data. Unlike the
// throughput runs, both ends go where the scheduler puts them: a thread pinned
// to a CPU cannot leave it when a neighbour keeps it busy, and its tail would
// measure the neighbour.
#ifndef WENLOX_BENCH_ENDTOEND_LATENCY_H
#define WENLOX_BENCH_ENDTOEND_LATENCY_H

#include <chrono>
#include <vector>

namespace wenlox::bench {

struct LatencyPattern {
    int recordsPerTick;              // 1 for a steady stream, the block count for bursts
    std::chrono::microseconds tick;  // 100 us for 10 kHz, 10 ms for 100 Hz
    int ticks;
};

struct LatencyResult {
    bool ok = false;              // every record arrived, in order, in time
    std::vector<double> seconds;  // one per record
};

// From sendData to the return of receiveData.
LatencyResult measureLatency(const LatencyPattern& pattern, bool noDelay);
// The floor: from a plain send() of 40 bytes to the return of the recv() that
// completes them, with a poll() between reads as the transport's receiver has.
LatencyResult measureLatencyFloor(const LatencyPattern& pattern, bool noDelay);

}  // namespace wenlox::bench

#endif
