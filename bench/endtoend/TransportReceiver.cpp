#include "TransportReceiver.h"

#include <thread>

#include "Streams.h"
#include "bench/platform/CpuPlacement.h"
#include "net/SimProtocol.h"

namespace wenlox::bench {

namespace {
const std::chrono::milliseconds kRunLimit(10000);
const int kWaitSliceMs = 20;
}  // namespace

TransportDrain drainLargeChunksWithReceiveData(int64_t records) {
    PinnedThread pinned(placement().receiverCpu);
    SimProtocol receiver(65535);
    receiver.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1);
    SendLoopResult sent;
    std::thread sender([&](int port) { sent = sendInLargeChunks(port, records, kRunLimit); },
                       static_cast<int>(receiver.localPort()));

    const Clock::time_point deadline = Clock::now() + kRunLimit;
    bool accepted = false;
    while (!accepted && Clock::now() < deadline) {
        accepted = receiver.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1);
        if (!accepted) receiver.waitForData(kWaitSliceMs);
    }
    TransportDrain drain;
    // The clock is read only when the receiver runs dry, not per record: a
    // clock read costs about as much as handing out a record.
    Clock::time_point first, last;
    while (accepted && Clock::now() < deadline) {
        const Clock::time_point before = Clock::now();
        int64_t got = 0;
        while (receiver.receiveData() != nullptr) ++got;
        if (got > 0) {
            if (drain.records == 0) first = before;
            drain.records += got;
            last = Clock::now();
        }
        if (receiver.peerClosed() && receiver.bytesPending() == 0) break;
        receiver.waitForData(kWaitSliceMs);
    }
    sender.join();
    receiver.closeConnection();
    drain.ok = sent.ok && drain.records == sent.sends;
    const double seconds = std::chrono::duration<double>(last - first).count();
    if (seconds > 0.0) drain.recordsPerSecond = static_cast<double>(drain.records) / seconds;
    return drain;
}

}  // namespace wenlox::bench
