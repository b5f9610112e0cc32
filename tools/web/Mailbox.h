// The messages waiting for one WebSocket client of the web server, within one
// byte budget for all of them. Frames beyond a bounded number are dropped, oldest first, so that a
// browser that reads slowly only ever costs its own frames. Past the budget
// it first loses frames (and the history it got on joining), then the
// messages that later ones have superseded: a run's earlier init, whatever
// of a run came before the server let go of it, and earlier resets, since
// each reset says which runs are still held; a browser still over budget is
// over: its connection is to be closed.
#ifndef WENLOX_TOOLS_WEB_MAILBOX_H
#define WENLOX_TOOLS_WEB_MAILBOX_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace wenlox::tools::web {

using SharedMessage = std::shared_ptr<const std::string>;

// What a queued message is to the budget.
enum class MessageKind {
    hello,    // opens every feed: never dropped
    frame,    // counted against the frame limit, dropped first
    history,  // recent frames a joining browser gets: dropped with the frames
    init,     // superseded by a later init of its run, or its run's reset
    reset,    // superseded by a later reset
    kept,     // end: dropped only with its run's reset (a run's own: with a later reset)
};

// How a message goes out: as text, or as binary with a few bytes of its own
// before the shared payload (a subscription's header), so that one payload
// serves every client.
struct Framing {
    bool binary = false;
    std::array<unsigned char, 16> prefix{};
    std::size_t prefixLength = 0;
};

struct MailboxLimits {
    std::size_t frames = 512;
    std::size_t bytes = 32u << 20;
};

class Mailbox {
public:
    explicit Mailbox(MailboxLimits limits) : limits_(limits) {}

    // `run`: the run the message belongs to; 0 for none (hello, a replay's
    // state, or a feed of one run at a time).
    void push(SharedMessage text, MessageKind kind, uint64_t run = 0, const Framing& framing = {});
    void pushFrame(SharedMessage text) { push(std::move(text), MessageKind::frame); }
    void pushKept(SharedMessage text) { push(std::move(text), MessageKind::kept); }

    bool empty() const { return entries_.empty(); }
    // The message to write next. It stays queued, and can no longer be
    // dropped, until `finishWrite`.
    const SharedMessage& startWrite();
    // How the message of `startWrite` goes out.
    const Framing& framingOfNext() const { return entries_.front().framing; }
    void finishWrite();
    bool writing() const { return writing_; }

    // Still over budget after dropping all it may: the browser is to be let go.
    bool overBudget() const { return bytes_ > limits_.bytes; }
    std::size_t bytesQueued() const { return bytes_; }
    uint64_t droppedFrames() const { return droppedFrames_; }
    uint64_t droppedMessages() const { return droppedMessages_; }

private:
    struct Entry {
        SharedMessage text;
        MessageKind kind;
        uint64_t run;
        Framing framing;
    };
    static std::size_t sizeOf(const Entry& entry) {
        return entry.text->size() + entry.framing.prefixLength;
    }
    using Iterator = std::deque<Entry>::iterator;

    Iterator firstDroppable() { return entries_.begin() + (writing_ ? 1 : 0); }
    void enforceFrameLimit();
    void enforceBudget();
    bool dropOldestFrame();
    bool dropSuperseded();
    std::vector<bool> supersededEntries() const;
    Iterator erase(Iterator it);

    MailboxLimits limits_;
    std::deque<Entry> entries_;
    std::size_t frames_ = 0;
    std::size_t bytes_ = 0;
    uint64_t droppedFrames_ = 0;
    uint64_t droppedMessages_ = 0;
    bool writing_ = false;
};

}  // namespace wenlox::tools::web

#endif
