#include "Streams.h"

#include <algorithm>
#include <cstring>

#include "bench/platform/CpuPlacement.h"
#include "records/Records.h"

namespace wenlox::bench {

double StreamTiming::seconds() const { return std::chrono::duration<double>(last - mark).count(); }

double StreamTiming::recordsPerSecond(int recordLength) const {
    double elapsed = seconds();
    if (elapsed <= 0.0) return 0.0;
    return static_cast<double>(bytes - bytesAtMark) / recordLength / elapsed;
}

LargeReadReceiver::LargeReadReceiver(int64_t skipBytes, std::chrono::milliseconds limit)
    : listener_(LoopbackSocket::listenOnAnyPort()),
      port_(listener_.localPort()),
      skipBytes_(skipBytes),
      limit_(limit),
      worker_([this] { drain(); }) {}

LargeReadReceiver::~LargeReadReceiver() {
    if (worker_.joinable()) worker_.join();
}

StreamTiming LargeReadReceiver::finish() {
    if (worker_.joinable()) worker_.join();
    return timing_;
}

void LargeReadReceiver::drain() {
    PinnedThread pinned(placement().receiverCpu);
    const Clock::time_point deadline = Clock::now() + limit_;
    LoopbackSocket connection = listener_.acceptClient(static_cast<int>(limit_.count()));
    if (!connection.valid()) return;
    connection.setReceiveTimeout(500);
    std::vector<unsigned char> buffer(kLargeRead);
    bool marked = false;
    while (Clock::now() < deadline) {
        long received = connection.receiveSome(buffer.data(), buffer.size());
        if (received == 0) {
            timing_.complete = true;
            return;
        }
        if (received < 0) continue;  // the receive timeout: look at the deadline
        const Clock::time_point now = Clock::now();
        timing_.bytes += received;
        if (!marked && timing_.bytes > skipBytes_) {
            marked = true;
            timing_.mark = now;
            timing_.bytesAtMark = timing_.bytes;
        }
        timing_.last = now;
    }
}

std::vector<unsigned char> coordinateStream(int count) {
    CoordinateData record;
    for (int i = 0; i < 6; ++i) record.values[i] = static_cast<float>(i) + 0.5f;
    std::vector<unsigned char> stream(static_cast<size_t>(count) * kCoordinateLength);
    for (int i = 0; i < count; ++i) {
        record.time = i;
        std::memcpy(&stream[static_cast<size_t>(i) * kCoordinateLength], record.serialize(),
                    kCoordinateLength);
    }
    return stream;
}

namespace {

// Samples the sender's backlog every so many sends: often enough to see it
// grow, rarely enough to cost nothing beside the sends.
const int64_t kBacklogSampleEvery = 4096;
// A send that waits this long has a receiver that stopped reading.
const int kStalledSendMs = 10000;

template <class SendOne>
SendLoopResult sendLoop(LoopbackSocket& connection, int64_t sends, std::chrono::milliseconds limit,
                        int64_t sampleEvery, SendOne sendOne) {
    SendLoopResult result;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + limit;
    int64_t sent = 0;
    result.ok = true;
    while (sent < sends) {
        if (!sendOne(sent)) {
            result.ok = false;
            break;
        }
        ++sent;
        if (sent % sampleEvery == 0) {
            long backlog = connection.unacknowledgedBytes();
            long& half = sent * 2 <= sends ? result.backlogFirstHalf : result.backlogSecondHalf;
            half = std::max(half, backlog);
            if (Clock::now() > deadline) {
                result.ok = false;
                break;
            }
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    result.sends = sent;
    result.nanosecondsPerSend = sent > 0 ? elapsed * 1e9 / static_cast<double>(sent) : 0.0;
    connection.shutdownSending();
    return result;
}

}  // namespace

SendLoopResult sendRecordByRecord(int port, int64_t count, bool noDelay,
                                  std::chrono::milliseconds limit) {
    PinnedThread pinned(placement().senderCpu);
    LoopbackSocket connection = LoopbackSocket::connectTo(port);
    connection.setNoDelay(noDelay);
    connection.setSendTimeout(kStalledSendMs);
    // A few thousand distinct records, sent in turn, so that the bytes differ
    // from send to send as the block's do.
    const int distinct = 4096;
    std::vector<unsigned char> stream = coordinateStream(distinct);
    return sendLoop(connection, count, limit, kBacklogSampleEvery, [&](int64_t index) {
        const unsigned char* message =
            &stream[static_cast<size_t>(index % distinct) * kCoordinateLength];
        return connection.sendOnce(message, kCoordinateLength) == kCoordinateLength;
    });
}

SendLoopResult sendInLargeChunks(int port, int64_t records, std::chrono::milliseconds limit) {
    PinnedThread pinned(placement().senderCpu);
    LoopbackSocket connection = LoopbackSocket::connectTo(port);
    connection.setSendTimeout(kStalledSendMs);
    const int perChunk = 65536 / kCoordinateLength;
    std::vector<unsigned char> chunk = coordinateStream(perChunk);
    const int64_t chunks = (records + perChunk - 1) / perChunk;
    SendLoopResult result = sendLoop(connection, chunks, limit, 16, [&](int64_t) {
        return connection.sendAll(chunk.data(), chunk.size());
    });
    result.sends *= perChunk;
    result.nanosecondsPerSend /= perChunk;
    return result;
}

}  // namespace wenlox::bench
