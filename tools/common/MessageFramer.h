// Cuts a byte stream of records into whole messages, as the transport does with a live
// one: the first byte of a message gives its type and with it its length
// (records/WireFormat.h). The one framer of every byte stream outside the transport: files
// and the raw channel of a .mcap recording. A byte that is no record type stops it for
// good, since nothing after it can be trusted to start a message.
#ifndef WENLOX_TOOLS_COMMON_MESSAGEFRAMER_H
#define WENLOX_TOOLS_COMMON_MESSAGEFRAMER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace wenlox::tools {

class MessageFramer {
public:
    // The message is valid during the call only.
    using MessageHandler = std::function<void(const unsigned char* message, std::size_t length)>;

    // Hands every message that the bytes so far complete to `handler`, in order: a whole
    // message inside `bytes` without a copy.
    void feed(const unsigned char* bytes, std::size_t count, const MessageHandler& handler);

    bool desynchronised() const { return lost_; }
    // Offset in the stream of the next byte to frame (of the offending byte once lost).
    int64_t offset() const { return offset_; }
    // Bytes received after offset(): a partial message, or everything from the offending byte.
    int64_t bytesHeld() const { return static_cast<int64_t>(pending_.size()) + bytesAfterLoss_; }
    // The byte at offset(), or -1 when nothing is held.
    int firstHeldByte() const {
        if (lost_) return lostByte_;
        return pending_.empty() ? -1 : pending_.front();
    }

private:
    std::vector<unsigned char> pending_;  // the start of a message not yet complete
    int64_t offset_ = 0;
    int64_t bytesAfterLoss_ = 0;
    int lostByte_ = -1;
    bool lost_ = false;
};

}  // namespace wenlox::tools

#endif
