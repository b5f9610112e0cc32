// The message each record that the transport hands out was cut from, so that the sinks get
// the exact bytes without framing the stream a second time.
//
// The transport cuts its buffer at message starts: the next record comes from where it
// will read next, or from the buffer's start when it has to read the socket first. Where
// records are decoded over their own message (32-bit builds), each read of the socket is
// mirrored before decoding touches it, and the bytes come from the mirror.
#ifndef WENLOX_TOOLS_RECV_TRANSPORTMESSAGES_H
#define WENLOX_TOOLS_RECV_TRANSPORTMESSAGES_H

#include <cstdint>
#include <vector>

#include "net/SimProtocol.h"
#include "tools/common/RecordSink.h"

namespace wenlox::tools {

class TransportMessages {
public:
    explicit TransportMessages(const SimProtocol& protocol) : protocol_(protocol) {}

    // The next whole record and its message; null when none is available now. Throws as
    // receiveData does.
    SimData* receive(SimProtocol& protocol, MessageBytes& message) {
        const unsigned char* start =
            protocol_.getReadPosition() ? protocol_.getReadPosition() : protocol_.getBuffer();
        SimData* record = protocol.receiveData();
        if (!record) return nullptr;
        message.size = static_cast<std::size_t>(wire::messageLength(record->getType()));
        message.data = start;
#if WENLOX_RECORDS_DECODE_IN_PLACE
        message.data = mirror_.data() + (start - protocol_.getBuffer());
#endif
        return record;
    }

    // Every chunk the transport reads, as its raw-byte observer sees it.
    void received(const unsigned char* bytes, int32_t count) {
#if WENLOX_RECORDS_DECODE_IN_PLACE
        // The buffer up to the chunk's end is undecoded: a partial message moved to its
        // start, then the chunk.
        const unsigned char* buffer = protocol_.getBuffer();
        const std::size_t end = static_cast<std::size_t>(bytes + count - buffer);
        if (mirror_.size() < static_cast<std::size_t>(protocol_.getBufferSize()))
            mirror_.resize(static_cast<std::size_t>(protocol_.getBufferSize()));
        std::copy(buffer, buffer + end, mirror_.begin());
#else
        (void)bytes;
        (void)count;
#endif
    }

private:
    const SimProtocol& protocol_;
#if WENLOX_RECORDS_DECODE_IN_PLACE
    std::vector<unsigned char> mirror_;
#endif
};

}  // namespace wenlox::tools

#endif
