// What waits to be written to one feed client. Transforms and coordinates beyond a bound
// are dropped, oldest first, so that a client that reads slowly only ever costs its own
// messages; the rest (protocol messages, simulation, objects, scene) is kept, and a client
// that lets even those pile up past a larger bound is to be disconnected.
#ifndef WENLOX_TOOLS_FORMATS_CLIENTQUEUE_H
#define WENLOX_TOOLS_FORMATS_CLIENTQUEUE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace wenlox::tools::formats {

using SharedText = std::shared_ptr<const std::string>;

struct OutgoingMessage {
    SharedText payload;
    bool binary = false;          // message data: header + payload
    uint32_t subscriptionId = 0;  // for message data
    uint64_t time = 0;            // for message data
    bool droppable = false;
};

class ClientQueue {
public:
    explicit ClientQueue(std::size_t droppableLimit)
        : droppableLimit_(droppableLimit), keptLimit_(droppableLimit * 4 + 64) {}

    void push(OutgoingMessage message);

    bool empty() const { return entries_.empty(); }
    // The message to write next. It stays queued, and can no longer be dropped, until
    // finishWrite.
    const OutgoingMessage& startWrite();
    void finishWrite();
    bool writing() const { return writing_; }

    uint64_t dropped() const { return dropped_; }
    // Kept messages beyond their bound: the client no longer keeps up at all.
    bool overflowed() const { return kept_ > keptLimit_; }

private:
    bool dropOldest();

    std::size_t droppableLimit_;
    std::size_t keptLimit_;
    std::deque<OutgoingMessage> entries_;
    std::size_t droppable_ = 0;
    std::size_t kept_ = 0;
    uint64_t dropped_ = 0;
    bool writing_ = false;
};

}  // namespace wenlox::tools::formats

#endif
