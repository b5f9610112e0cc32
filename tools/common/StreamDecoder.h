// Cuts a recorded byte stream into records, as the transport does with a live one.
//
// The framing is that of the wire: the first byte of a message gives its type and with
// it the length. A byte that is no record type stops the decoder for good, since nothing
// after it can be trusted to start a message.
#ifndef WENLOX_TOOLS_COMMON_STREAMDECODER_H
#define WENLOX_TOOLS_COMMON_STREAMDECODER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "RecordSink.h"
#include "records/Records.h"

namespace wenlox::tools {

class StreamDecoder {
public:
    // The record and its message live in the decoder's storage, valid during the call only.
    using RecordHandler = std::function<void(SimData& record, const MessageBytes& message)>;

    // Hands every message that the bytes so far complete to `handler`, in order.
    void feed(const unsigned char* bytes, std::size_t count, const RecordHandler& handler);

    bool desynchronised() const { return lost_; }
    // Offset in the stream of the next byte to parse (of the offending byte once lost).
    int64_t offset() const { return parsedOffset_; }
    // Bytes received after offset(): a partial message, or everything from the offending byte.
    int64_t bytesHeld() const { return static_cast<int64_t>(pending_.size()) + bytesAfterLoss_; }
    // The byte at offset(), or -1 when nothing is held.
    int firstHeldByte() const { return pending_.empty() ? -1 : pending_.front(); }

private:
    std::vector<unsigned char> pending_;
    int64_t parsedOffset_ = 0;
    int64_t bytesAfterLoss_ = 0;
    bool lost_ = false;
};

}  // namespace wenlox::tools

#endif
