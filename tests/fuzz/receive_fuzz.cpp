// The receive path, framing and decoding, fed over a real loopback connection.
//
// Input: [control] [n] [n chunk sizes] [stream...]. Control bits 0-1 pick the
// receive buffer's size (the smallest allowed, one more, a few kB, the block's
// 65535); bit 2 ends the stream with a reset instead of an orderly close. Each
// chunk size byte s sends s + 1 bytes, the sizes repeating; n = 0 sends the
// whole stream at once. After every chunk the receiver drains what it can.
//
// Every record handed out must be the next one that a plain reading of the
// stream finds, decoded to the same bytes; the connection's counters, its
// recorded raw bytes and its end state (closed, desynchronised, reset) must
// agree with that reading.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "ObservedConnection.h"
#include "ReencodedMessage.h"
#include "StreamReading.h"
#include "net/SimProtocol.h"
#include "tests/support/RawSocket.h"
#include "tests/support/platform/BuildTarget.h"

namespace {

const int32_t kBufferSizes[4] = {156, 157, 4096, 65535};

const int kWaitMs = 2000;

// Wine hands a recv that starts after a peer's reset the 0 of an orderly close
// (real Windows, like Linux, reports the reset), so there a reset at the end
// may show as a close.
const bool kResetMayReadAsClose = wenlox::test::kWindowsBuild;

struct Receiver : ObservedConnection {
    const std::vector<uint8_t>& stream;
    const Reading& reading;
    size_t handedOut = 0;

    Receiver(const std::vector<uint8_t>& s, const Reading& r, int32_t bufferSize)
        : ObservedConnection(bufferSize), stream(s), reading(r) {}

    void checkRecord(SimData* record) {
        FUZZ_CHECK(handedOut < reading.messageOffsets.size(), "more records than the stream holds");
        const uint8_t* message = &stream[reading.messageOffsets[handedOut]];
        FUZZ_CHECK(record->getType() == message[0], "record of the wrong type");
        const std::vector<uint8_t> expected = reencodedMessage(message);
        FUZZ_CHECK(memcmp(record->serialize(), expected.data(), expected.size()) == 0,
                   "record differs from its message");
        ++handedOut;
        FUZZ_CHECK(protocol.recordsReceived() == static_cast<int64_t>(handedOut),
                   "records counted wrong");
    }

    // Hands out whatever the bytes received so far allow. Each call reads the
    // socket at most once, so keep going while the socket has more.
    void drain() {
        for (int calls = 0; failure == nullptr; ++calls) {
            FUZZ_CHECK(calls < 1000000, "receiving does not settle");
            SimData* record = receiveOnce();
            if (failure != nullptr) return;
            if (record != nullptr) {
                checkRecord(record);
                continue;
            }
            // Nothing whole is held: done unless the socket has more to give.
            if (protocol.desynchronised() || protocol.peerClosed()) return;
            if (!protocol.waitForData(0)) return;
        }
    }

    // After the peer has gone: receive until its close or reset shows.
    void drainToEnd(bool resetAtEnd) {
        for (int rounds = 0; rounds < 100; ++rounds) {
            drain();
            if (failure != nullptr || protocol.desynchronised()) return;
            if ((!resetAtEnd || kResetMayReadAsClose) && protocol.peerClosed()) return;
            protocol.waitForData(kWaitMs);
        }
        FUZZ_CHECK(false, "the end of the stream never showed");
    }
};

void checkEndState(const Receiver& receiver, bool resetAtEnd) {
    const std::vector<uint8_t>& stream = receiver.stream;
    const Reading& reading = receiver.reading;
    const SimProtocol& protocol = receiver.protocol;
    FUZZ_CHECK(receiver.handedOut == reading.messageOffsets.size(), "records lost");
    FUZZ_CHECK(protocol.streamOffset() == static_cast<int64_t>(reading.parsedUpTo),
               "stream offset wrong");
    FUZZ_CHECK(protocol.desynchronised() == reading.desynchronised, "desynchronisation wrong");
    FUZZ_CHECK(protocol.bytesReceived() == static_cast<int64_t>(receiver.rawBytes.size()),
               "bytes counted wrong");
    FUZZ_CHECK(receiver.rawBytes.size() <= stream.size() &&
                   std::equal(receiver.rawBytes.begin(), receiver.rawBytes.end(), stream.begin()),
               "raw bytes are not the stream");
    if (reading.desynchronised) return;
    FUZZ_CHECK(receiver.rawBytes.size() == stream.size(), "not all bytes received");
    FUZZ_CHECK(protocol.bytesPending() == static_cast<int32_t>(stream.size() - reading.parsedUpTo),
               "cut message not held");
    const bool resetReadAsClose =
        kResetMayReadAsClose && receiver.failure == nullptr && protocol.peerClosed();
    if (resetAtEnd && !resetReadAsClose) {
        FUZZ_CHECK(receiver.failure != nullptr, "a reset went unreported");
        FUZZ_CHECK(std::string(receiver.failure->getMessage()) ==
                       "error in receiving data (Connection reset by peer.)\n",
                   "a reset is reported with the wrong text");
    } else {
        FUZZ_CHECK(receiver.failure == nullptr, "an orderly close threw");
        FUZZ_CHECK(protocol.peerClosed(), "an orderly close was not seen");
    }
}

bool acceptClient(SimProtocol& protocol) {
    for (int polls = 0; polls < 100; ++polls) {
        if (protocol.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1)) return true;
        protocol.waitForData(kWaitMs / 100);
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t control = data[0];
    const size_t chunkCount = data[1];
    if (size < 2 + chunkCount) return 0;
    const uint8_t* chunkSizes = data + 2;
    const std::vector<uint8_t> stream(data + 2 + chunkCount, data + size);
    const bool resetAtEnd = (control & 4) != 0;
    const Reading reading = readPlainly(stream.data(), stream.size());

    wenlox::test::WinsockSession session;
    wenlox::test::RawSocket client;
    Receiver receiver(stream, reading, kBufferSizes[control & 3]);
    FUZZ_CHECK(receiver.protocol.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1) ||
                   receiver.protocol.getLastError() == WSAEWOULDBLOCK,
               "listening failed");
    client = wenlox::test::RawSocket::connectTo(receiver.protocol.localPort());
    FUZZ_CHECK(client.valid(), "cannot connect");
    FUZZ_CHECK(acceptClient(receiver.protocol), "client not accepted");

    size_t sent = 0;
    for (size_t chunk = 0; sent < stream.size(); ++chunk) {
        size_t length = chunkCount == 0 ? stream.size() : chunkSizes[chunk % chunkCount] + 1u;
        if (length > stream.size() - sent) length = stream.size() - sent;
        FUZZ_CHECK(client.sendAll(&stream[sent], length), "sending failed");
        sent += length;
        receiver.protocol.waitForData(kWaitMs);
        receiver.drain();
        if (receiver.failure != nullptr || receiver.protocol.desynchronised()) break;
    }
    // A desynchronised receiver reads no more; the rest may stay unsent.
    if (sent < stream.size()) FUZZ_CHECK(receiver.protocol.desynchronised(), "receiving stopped");
    if (resetAtEnd)
        client.resetAndClose();
    else
        client.close();
    if (!receiver.protocol.desynchronised()) receiver.drainToEnd(resetAtEnd);
    checkEndState(receiver, resetAtEnd);
    return 0;
}
