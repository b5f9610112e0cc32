#include "Latency.h"

#include <atomic>
#include <functional>
#include <thread>

#include "Streams.h"
#include "bench/platform/ChildProcess.h"
#include "net/SimProtocol.h"

namespace wenlox::bench {

namespace {

const int kWaitSliceMs = 20;
const std::chrono::seconds kAcceptLimit(5);

// The stamps of both ends, by sequence number.
struct Stamps {
    explicit Stamps(int total) : sentAt(static_cast<size_t>(total)), receivedAt(sentAt.size()) {}
    std::vector<Clock::time_point> sentAt;
    std::vector<Clock::time_point> receivedAt;
    std::atomic<bool> senderFailed{false};
};

int totalOf(const LatencyPattern& pattern) { return pattern.recordsPerTick * pattern.ticks; }

// Twice the pattern's length plus a second is ample on an idle loopback.
Clock::time_point deadlineFor(const LatencyPattern& pattern) {
    return Clock::now() + 2 * pattern.tick * pattern.ticks + std::chrono::seconds(1);
}

// Calls sendOne(sequence, block) for every record of the pattern, each stamped
// just before the call, on the pattern's ticks.
void pace(const LatencyPattern& pattern, Stamps& stamps,
          const std::function<bool(int, int)>& sendOne) {
    tightenTimerSlack();
    int sequence = 0;
    Clock::time_point next = Clock::now() + pattern.tick;
    for (int tick = 0; tick < pattern.ticks; ++tick) {
        std::this_thread::sleep_until(next);
        next += pattern.tick;
        for (int block = 0; block < pattern.recordsPerTick; ++block, ++sequence) {
            stamps.sentAt[static_cast<size_t>(sequence)] = Clock::now();
            if (!sendOne(sequence, block)) stamps.senderFailed = true;
        }
    }
}

LatencyResult resultOf(const Stamps& stamps, bool complete) {
    LatencyResult result;
    result.ok = complete && !stamps.senderFailed;
    if (!result.ok) return result;
    result.seconds.reserve(stamps.sentAt.size());
    for (size_t i = 0; i < stamps.sentAt.size(); ++i)
        result.seconds.push_back(
            std::chrono::duration<double>(stamps.receivedAt[i] - stamps.sentAt[i]).count());
    return result;
}

bool acceptOne(SimProtocol& receiver) {
    const Clock::time_point deadline = Clock::now() + kAcceptLimit;
    while (Clock::now() < deadline) {
        if (receiver.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1)) return true;
        receiver.waitForData(kWaitSliceMs);
    }
    return false;
}

// The block's way: one blocking sendData per record. The record's time field
// carries its sequence number, so the receiver can find the stamp.
void sendWithTransport(int port, const LatencyPattern& pattern, bool noDelay, Stamps& stamps) {
    SimProtocol sender(65535);
    sender.setNoDelay(noDelay);
    if (!sender.connectToServer(SOCK_STREAM, "127.0.0.1", port)) {
        stamps.senderFailed = true;
        return;
    }
    CoordinateData record;
    pace(pattern, stamps, [&](int sequence, int block) {
        record.time = sequence;
        record.objectIndex = static_cast<uint8_t>(block);
        return sender.sendData(&record) != 0;
    });
    sender.closeConnection();
}

void sendPlain(int port, const LatencyPattern& pattern, bool noDelay, Stamps& stamps) {
    LoopbackSocket sender = LoopbackSocket::connectTo(port);
    sender.setNoDelay(noDelay);
    const std::vector<unsigned char> message = coordinateStream(1);
    pace(pattern, stamps, [&](int, int) {
        return sender.sendOnce(message.data(), message.size()) == kCoordinateLength;
    });
}

}  // namespace

LatencyResult measureLatency(const LatencyPattern& pattern, bool noDelay) {
    const int total = totalOf(pattern);
    Stamps stamps(total);
    SimProtocol receiver(65535);
    receiver.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1);
    std::thread sender(sendWithTransport, receiver.localPort(), std::cref(pattern), noDelay,
                       std::ref(stamps));
    const bool accepted = acceptOne(receiver);
    const Clock::time_point deadline = deadlineFor(pattern);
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
            stamps.receivedAt[static_cast<size_t>(record->time)] = now;
        ++received;
    }
    sender.join();
    receiver.closeConnection();
    return resultOf(stamps, accepted && inOrder && received == total);
}

LatencyResult measureLatencyFloor(const LatencyPattern& pattern, bool noDelay) {
    const int total = totalOf(pattern);
    Stamps stamps(total);
    LoopbackSocket listener = LoopbackSocket::listenOnAnyPort();
    std::thread sender(sendPlain, listener.localPort(), std::cref(pattern), noDelay,
                       std::ref(stamps));
    LoopbackSocket connection =
        listener.acceptClient(static_cast<int>(kAcceptLimit.count() * 1000));
    const Clock::time_point deadline = deadlineFor(pattern);
    std::vector<unsigned char> buffer(kLargeRead);
    int64_t bytes = 0;
    int received = 0;
    while (connection.valid() && received < total && Clock::now() < deadline) {
        if (!connection.waitReadable(kWaitSliceMs)) continue;
        long count = connection.receiveSome(buffer.data(), buffer.size());
        if (count <= 0) break;
        const Clock::time_point now = Clock::now();
        bytes += count;
        // Records arrive in order: every one completed by this read is stamped.
        for (; received < total && (received + 1) * int64_t{kCoordinateLength} <= bytes; ++received)
            stamps.receivedAt[static_cast<size_t>(received)] = now;
    }
    sender.join();
    return resultOf(stamps, received == total);
}

}  // namespace wenlox::bench
