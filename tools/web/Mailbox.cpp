#include "Mailbox.h"

#include <map>
#include <stdexcept>

namespace wenlox::tools::web {

namespace {

bool isFrameLike(MessageKind kind) {
    return kind == MessageKind::frame || kind == MessageKind::history;
}

}  // namespace

void Mailbox::push(SharedMessage text, MessageKind kind, uint64_t run, const Framing& framing) {
    entries_.push_back({std::move(text), kind, run, framing});
    bytes_ += sizeOf(entries_.back());
    if (kind == MessageKind::frame) ++frames_;
    if (kind == MessageKind::frame) enforceFrameLimit();
    enforceBudget();
}

const SharedMessage& Mailbox::startWrite() {
    if (entries_.empty()) throw std::logic_error("Mailbox::startWrite on an empty mailbox");
    writing_ = true;
    // On its way, a frame no longer counts against the limit of those waiting:
    // it is the socket's now, and no longer to be dropped.
    Entry& next = entries_.front();
    if (next.kind == MessageKind::frame) {
        --frames_;
        next.kind = MessageKind::kept;
    }
    return next.text;
}

void Mailbox::finishWrite() {
    if (!writing_) return;
    writing_ = false;
    erase(entries_.begin());
}

Mailbox::Iterator Mailbox::erase(Iterator it) {
    bytes_ -= sizeOf(*it);
    if (it->kind == MessageKind::frame) --frames_;
    return entries_.erase(it);
}

void Mailbox::enforceFrameLimit() {
    while (frames_ > limits_.frames && dropOldestFrame()) {
    }
}

void Mailbox::enforceBudget() {
    while (overBudget() && dropOldestFrame()) {
    }
    if (overBudget()) dropSuperseded();
}

bool Mailbox::dropOldestFrame() {
    // The entry in flight belongs to the socket already.
    for (Iterator it = firstDroppable(); it != entries_.end(); ++it) {
        if (!isFrameLike(it->kind)) continue;
        erase(it);
        ++droppedFrames_;
        return true;
    }
    return false;
}

// What a browser that gets only the rest ends up knowing is what one that got
// everything knows: of each run its latest init, and nothing of a run the
// server has let go of but the latest reset, which names the runs still held.
std::vector<bool> Mailbox::supersededEntries() const {
    const std::size_t first = writing_ ? 1 : 0;
    const std::size_t none = entries_.size();
    std::size_t lastReset = none;
    std::size_t lastWholeReset = none;  // a reset of no run: of all before it
    std::map<uint64_t, std::size_t> lastInitOf;
    std::map<uint64_t, std::size_t> resetOf;
    for (std::size_t i = first; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.kind == MessageKind::init) lastInitOf[entry.run] = i;
        if (entry.kind != MessageKind::reset) continue;
        lastReset = i;
        if (entry.run == 0) lastWholeReset = i;
        resetOf[entry.run] = i;
    }
    const auto before = [none](std::size_t i, std::size_t later) {
        return later != none && i < later;
    };
    std::vector<bool> superseded(entries_.size(), false);
    for (std::size_t i = first; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.kind == MessageKind::hello) continue;
        auto reset = resetOf.find(entry.run);
        superseded[i] = before(i, lastWholeReset) || (entry.run == 0 && before(i, lastReset)) ||
                        (entry.kind == MessageKind::reset && before(i, lastReset)) ||
                        (entry.run != 0 && reset != resetOf.end() && i < reset->second) ||
                        (entry.kind == MessageKind::init && lastInitOf[entry.run] != i);
    }
    return superseded;
}

bool Mailbox::dropSuperseded() {
    const std::vector<bool> superseded = supersededEntries();
    std::deque<Entry> kept;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (!superseded[i]) {
            kept.push_back(entry);
            continue;
        }
        bytes_ -= sizeOf(entry);
        if (entry.kind == MessageKind::frame) --frames_;
        ++droppedMessages_;
    }
    const bool dropped = kept.size() != entries_.size();
    entries_.swap(kept);
    return dropped;
}

}  // namespace wenlox::tools::web
