// Cuts a recorded byte stream into records, as the transport does with a live one: the
// messages of MessageFramer, each decoded once and handed on with its bytes.
#ifndef WENLOX_TOOLS_COMMON_STREAMDECODER_H
#define WENLOX_TOOLS_COMMON_STREAMDECODER_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "MessageFramer.h"
#include "RecordSink.h"
#include "records/Records.h"

namespace wenlox::tools {

class StreamDecoder {
public:
    // The record and its message live in the decoder's storage, valid during the call only.
    using RecordHandler = std::function<void(SimData& record, const MessageBytes& message)>;

    // Hands every message that the bytes so far complete to `handler`, in order.
    void feed(const unsigned char* bytes, std::size_t count, const RecordHandler& handler);

    bool desynchronised() const { return framer_.desynchronised(); }
    // As MessageFramer says.
    int64_t offset() const { return framer_.offset(); }
    int64_t bytesHeld() const { return framer_.bytesHeld(); }
    int firstHeldByte() const { return framer_.firstHeldByte(); }

private:
    MessageFramer framer_;
};

}  // namespace wenlox::tools

#endif
