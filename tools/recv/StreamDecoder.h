// Cuts a recorded byte stream into records, as the transport does with a live one.
//
// The framing is that of the wire: the first byte of a message gives its type and with
// it the length. A byte that is no record type stops the decoder for good, since nothing
// after it can be trusted to start a message.
#ifndef WENLOX_TOOLS_RECV_STREAMDECODER_H
#define WENLOX_TOOLS_RECV_STREAMDECODER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "records/Records.h"

class StreamDecoder {
public:
    // The record lives in the decoder's storage and is valid during the call only.
    using RecordHandler = std::function<void(SimData& record)>;

    // Hands every message that the bytes so far complete to `handler`, in order.
    void feed(const unsigned char* bytes, std::size_t count, const RecordHandler& handler);

    bool desynchronised() const { return lost; }
    // Offset in the stream of the next byte to parse (of the offending byte once lost).
    int64_t offset() const { return parsedOffset; }
    // Bytes received after offset(): a partial message, or everything from the offending byte.
    int64_t bytesHeld() const { return static_cast<int64_t>(pending.size()) + bytesAfterLoss; }
    // The byte at offset(), or -1 when nothing is held.
    int firstHeldByte() const { return pending.empty() ? -1 : pending.front(); }

private:
    std::vector<unsigned char> pending;
    int64_t parsedOffset = 0;
    int64_t bytesAfterLoss = 0;
    bool lost = false;
};

#endif
