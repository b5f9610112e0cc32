// Cuts a byte stream of records into whole messages, as the transport does: the first
// byte of a message gives its type and with it its length. A byte that is no record type
// stops the framer for good, since nothing after it can be trusted to start a message.
#ifndef WENLOX_TOOLS_FORMATS_MESSAGEFRAMER_H
#define WENLOX_TOOLS_FORMATS_MESSAGEFRAMER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace wenlox::tools::formats {

// The message length of a record type code; 0 for no record type.
std::size_t messageLength(unsigned char type);

class MessageFramer {
public:
    using MessageHandler = std::function<void(const unsigned char* message, std::size_t length)>;

    void feed(const unsigned char* bytes, std::size_t count, const MessageHandler& handler);

    bool desynchronised() const { return lost_; }
    // Bytes of a message not yet complete (after a loss: every byte since).
    uint64_t bytesHeld() const { return pending_.size() + bytesAfterLoss_; }

private:
    std::vector<unsigned char> pending_;
    uint64_t bytesAfterLoss_ = 0;
    bool lost_ = false;
};

}  // namespace wenlox::tools::formats

#endif
