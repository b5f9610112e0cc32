// The messages waiting for one browser. Frames beyond a bounded number are
// dropped, oldest first, so that a browser that reads slowly only ever costs
// its own frames; every other message is kept.
#ifndef WENLOX_TOOLS_VIEW_MAILBOX_H
#define WENLOX_TOOLS_VIEW_MAILBOX_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace wenlox::tools::view {

using SharedMessage = std::shared_ptr<const std::string>;

class Mailbox {
public:
    explicit Mailbox(std::size_t frameLimit) : frameLimit_(frameLimit) {}

    void pushFrame(SharedMessage text);
    // Not subject to the limit: hello, init, reset, end, and the history a
    // browser gets on joining (the history has its own bound).
    void pushKept(SharedMessage text);

    bool empty() const { return entries_.empty(); }
    // The message to write next. It stays queued, and can no longer be
    // dropped, until `finishWrite`.
    const SharedMessage& startWrite();
    void finishWrite();
    bool writing() const { return writing_; }

    uint64_t droppedFrames() const { return dropped_; }

private:
    struct Entry {
        SharedMessage text;
        bool isFrame;
    };
    bool dropOldestFrame();

    std::size_t frameLimit_;
    std::deque<Entry> entries_;
    std::size_t frames_ = 0;
    uint64_t dropped_ = 0;
    bool writing_ = false;
};

}  // namespace wenlox::tools::view

#endif
