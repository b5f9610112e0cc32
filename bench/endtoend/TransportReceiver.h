// receiveData as a receiving tool uses it, draining a sender on loopback.
#ifndef WENLOX_BENCH_ENDTOEND_TRANSPORTRECEIVER_H
#define WENLOX_BENCH_ENDTOEND_TRANSPORTRECEIVER_H

#include <cstdint>

namespace wenlox::bench {

struct TransportDrain {
    bool ok = false;  // every record came out and the peer closed in time
    int64_t records = 0;
    double recordsPerSecond = 0.0;  // from the first record handed out to the last
};

// The fastest sender (64 KiB sends) into SimProtocol's server role.
TransportDrain drainLargeChunksWithReceiveData(int64_t records);

}  // namespace wenlox::bench

#endif
