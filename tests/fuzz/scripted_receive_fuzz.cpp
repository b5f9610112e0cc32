// The receive path, framing and decoding, fed by a scripted peer under the
// socket layer (no real socket), so that each input costs microseconds and
// every read is one the input chose.
//
// Input: [control] [n] [n step codes] [stream...]. Control bit 2 ends the
// stream with a reset instead of an orderly close (the other bits are unused).
// Each input runs as four streams, one per receive buffer size (the smallest
// allowed, one more, a few kB, the block's 65535). A
// step code c below 0xF0 lets the next read have up to c + 1 more bytes (a
// read with less room takes part, the rest waits for the next one); 0xF0 to
// 0xFB is a read that would block; 0xFC and 0xFD reset the connection there,
// 0xFE and 0xFF close it there. The codes repeat until the stream is out;
// n = 0 offers the whole stream to one read.
//
// Every record handed out must be the next one that a plain reading of the
// delivered bytes finds, decoded to the same bytes; the connection's counters,
// its recorded raw bytes and its end state (closed, desynchronised, reset, a
// reset that stays reported) must agree with that reading.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "ObservedConnection.h"
#include "ReencodedMessage.h"
#include "StreamReading.h"
#include "net/SimProtocol.h"
#include "tests/support/ScriptedPeer.h"

namespace {

using wenlox::test::PeerStep;
using wenlox::test::ScriptedPeer;

const int32_t kBufferSizes[4] = {156, 157, 4096, 65535};
const size_t kMostSteps = 4096;
const char kResetText[] = "error in receiving data (Connection reset by peer.)\n";

// The steps of an input, and the way the connection ends: the first reset or
// close among them, or the control byte's choice after the last byte.
struct Script {
    std::vector<PeerStep> steps;
    PeerStep::Kind end = PeerStep::kClose;
};

Script scriptOf(const uint8_t* codes, size_t codeCount, size_t streamSize, bool resetAtEnd) {
    Script script;
    script.steps.reserve(codeCount + 2);
    script.end = resetAtEnd ? PeerStep::kReset : PeerStep::kClose;
    if (codeCount == 0 && streamSize > 0) script.steps.push_back({PeerStep::kBytes, streamSize});
    size_t offered = 0;
    for (size_t i = 0; codeCount > 0 && offered < streamSize; ++i) {
        // Codes that offer nothing, or a script grown long: the rest at once.
        if (script.steps.size() >= kMostSteps || (i >= codeCount && offered == 0)) {
            script.steps.push_back({PeerStep::kBytes, streamSize - offered});
            break;
        }
        const uint8_t code = codes[i % codeCount];
        if (code < 0xF0) {
            const size_t count = std::min<size_t>(code + 1u, streamSize - offered);
            script.steps.push_back({PeerStep::kBytes, count});
            offered += count;
        } else if (code < 0xFC) {
            script.steps.push_back({PeerStep::kWouldBlock, 0});
        } else {
            script.end = code < 0xFE ? PeerStep::kReset : PeerStep::kClose;
            break;
        }
    }
    script.steps.push_back({script.end, 0});
    return script;
}

struct Receiver : ObservedConnection {
    std::vector<std::vector<uint8_t>> records;

    explicit Receiver(int32_t bufferSize) : ObservedConnection(bufferSize) {}

    // Receives until the connection ends or loses its framing. A record is
    // kept as its bytes at once: the next read may overwrite it.
    void receiveAll(size_t callLimit) {
        for (size_t calls = 0; calls < callLimit; ++calls) {
            SimData* record = receiveOnce();
            if (failure != nullptr) return;
            if (record != nullptr) {
                const uint8_t* bytes = record->serialize();
                records.emplace_back(bytes, bytes + wire::messageLength(record->getType()));
                FUZZ_CHECK(protocol.recordsReceived() == static_cast<int64_t>(records.size()),
                           "records counted wrong");
                continue;
            }
            if (protocol.desynchronised() || protocol.peerClosed()) return;
            // Every other empty call waits first, as a receiving tool does.
            if (calls % 2 == 1) protocol.waitForData(0);
        }
        FUZZ_CHECK(false, "receiving does not settle");
    }
};

bool acceptScriptedClient(SimProtocol& protocol) {
    // The first call sets up the listening socket; the client is then waiting.
    for (int attempt = 0; attempt < 2; ++attempt)
        if (protocol.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1)) return true;
    return false;
}

void checkRecords(const Receiver& receiver, const uint8_t* delivered, const Reading& reading) {
    FUZZ_CHECK(receiver.records.size() == reading.messageOffsets.size(), "records lost or added");
    for (size_t i = 0; i < receiver.records.size(); ++i) {
        const uint8_t* message = delivered + reading.messageOffsets[i];
        FUZZ_CHECK(receiver.records[i] == reencodedMessage(message),
                   "record differs from its message");
    }
}

void checkEndState(Receiver& receiver, const Reading& reading, size_t deliveredCount,
                   PeerStep::Kind end) {
    SimProtocol& protocol = receiver.protocol;
    FUZZ_CHECK(protocol.bytesReceived() == static_cast<int64_t>(deliveredCount),
               "bytes counted wrong");
    FUZZ_CHECK(protocol.streamOffset() == static_cast<int64_t>(reading.parsedUpTo),
               "stream offset wrong");
    FUZZ_CHECK(protocol.desynchronised() == reading.desynchronised, "desynchronisation wrong");
    if (reading.desynchronised) return;
    FUZZ_CHECK(protocol.bytesPending() == static_cast<int32_t>(deliveredCount - reading.parsedUpTo),
               "cut message not held");
    if (end == PeerStep::kClose) {
        FUZZ_CHECK(receiver.failure == nullptr, "an orderly close threw");
        FUZZ_CHECK(protocol.peerClosed(), "an orderly close was not seen");
        return;
    }
    FUZZ_CHECK(receiver.failure != nullptr, "a reset went unreported");
    FUZZ_CHECK(std::string(receiver.failure->getMessage()) == kResetText,
               "a reset is reported with the wrong text");
    // Winsock keeps failing a reset connection; so must every later receive.
    NetworkException* again = nullptr;
    try {
        protocol.receiveData();
    } catch (NetworkException* error) {
        again = error;
    }
    FUZZ_CHECK(again != nullptr, "a reset was forgotten after it was reported");
    delete again;
}

// One stream through one connection with a receive buffer of `bufferSize`.
void receiveOneStream(ScriptedPeer& peer, const uint8_t* stream, size_t streamSize,
                      const Script& script, int32_t bufferSize) {
    peer.script(stream, streamSize, script.steps);
    Receiver receiver(bufferSize);
    receiver.rawBytes.reserve(streamSize);
    FUZZ_CHECK(acceptScriptedClient(receiver.protocol), "the scripted client was not accepted");

    receiver.receiveAll(4 * (script.steps.size() + streamSize) + 16);
    const Reading reading = readPlainly(stream, peer.delivered());
    FUZZ_CHECK(receiver.rawBytes.size() == peer.delivered() &&
                   std::equal(receiver.rawBytes.begin(), receiver.rawBytes.end(), stream),
               "raw bytes are not the stream");
    checkRecords(receiver, stream, reading);
    checkEndState(receiver, reading, peer.delivered(), script.end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t control = data[0];
    const size_t codeCount = data[1];
    if (size < 2 + codeCount) return 0;
    const uint8_t* stream = data + 2 + codeCount;
    const size_t streamSize = size - 2 - codeCount;
    const Script script = scriptOf(data + 2, codeCount, streamSize, (control & 4) != 0);

    static ScriptedPeer peer;
    for (int32_t bufferSize : kBufferSizes)
        receiveOneStream(peer, stream, streamSize, script, bufferSize);
    return 0;
}
