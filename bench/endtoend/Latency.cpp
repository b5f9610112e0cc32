#include "Latency.h"

#include <atomic>
#include <thread>

#include "Streams.h"
#include "bench/platform/ChildProcess.h"
#include "net/SimProtocol.h"

namespace bench {

namespace {

const int kWaitSliceMs = 20;
const std::chrono::seconds kAcceptLimit(5);

bool acceptOne(SimProtocol& receiver) {
    const Clock::time_point deadline = Clock::now() + kAcceptLimit;
    while (Clock::now() < deadline) {
        if (receiver.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1)) return true;
        receiver.waitForData(kWaitSliceMs);
    }
    return false;
}

// The sender: one blocking sendData per record, as the block makes them, each
// stamped just before the call. The record's time field carries its sequence
// number, so the receiver can find the stamp.
void sendPattern(int port, const LatencyPattern& pattern, bool noDelay,
                 std::vector<Clock::time_point>& sentAt, std::atomic<bool>& failed) {
    tightenTimerSlack();
    SimProtocol sender(65535);
    sender.setNoDelay(noDelay);
    if (!sender.connectToServer(SOCK_STREAM, "127.0.0.1", port)) {
        failed = true;
        return;
    }
    CoordinateData record;
    int sequence = 0;
    Clock::time_point next = Clock::now() + pattern.tick;
    for (int tick = 0; tick < pattern.ticks; ++tick) {
        std::this_thread::sleep_until(next);
        next += pattern.tick;
        for (int block = 0; block < pattern.recordsPerTick; ++block, ++sequence) {
            record.time = sequence;
            record.objectIndex = static_cast<uint8_t>(block);
            sentAt[static_cast<size_t>(sequence)] = Clock::now();
            if (sender.sendData(&record) == 0) failed = true;
        }
    }
    sender.closeConnection();
}

}  // namespace

LatencyResult measureLatency(const LatencyPattern& pattern, bool noDelay) {
    const int total = pattern.recordsPerTick * pattern.ticks;
    std::vector<Clock::time_point> sentAt(static_cast<size_t>(total));
    std::vector<Clock::time_point> receivedAt(static_cast<size_t>(total));
    LatencyResult result;

    SimProtocol receiver(65535);
    receiver.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1);
    std::atomic<bool> failed(false);
    std::thread sender(sendPattern, receiver.localPort(), std::cref(pattern), noDelay,
                       std::ref(sentAt), std::ref(failed));
    bool accepted = acceptOne(receiver);

    // Twice the pattern's length plus a second is ample on an idle loopback.
    const Clock::time_point deadline =
        Clock::now() + 2 * pattern.tick * pattern.ticks + std::chrono::seconds(1);
    int received = 0;
    bool inOrder = true;
    while (accepted && received < total && Clock::now() < deadline) {
        SimData* record = receiver.receiveData();
        if (record == nullptr) {
            if (receiver.peerClosed()) break;
            receiver.waitForData(kWaitSliceMs);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (record->time != received) inOrder = false;
        if (record->time >= 0 && record->time < total)
            receivedAt[static_cast<size_t>(record->time)] = now;
        ++received;
    }
    sender.join();
    receiver.closeConnection();

    result.ok = accepted && !failed && inOrder && received == total;
    if (!result.ok) return result;
    result.seconds.reserve(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        result.seconds.push_back(std::chrono::duration<double>(receivedAt[static_cast<size_t>(i)] -
                                                               sentAt[static_cast<size_t>(i)])
                                     .count());
    return result;
}

}  // namespace bench
