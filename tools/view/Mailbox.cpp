#include "Mailbox.h"

#include <stdexcept>

namespace wenlox::tools::view {

namespace {

bool isFrameLike(MessageKind kind) {
    return kind == MessageKind::frame || kind == MessageKind::history;
}

}  // namespace

void Mailbox::push(SharedMessage text, MessageKind kind) {
    bytes_ += text->size();
    if (kind == MessageKind::frame) ++frames_;
    entries_.push_back({std::move(text), kind});
    if (kind == MessageKind::frame) enforceFrameLimit();
    enforceBudget();
}

const SharedMessage& Mailbox::startWrite() {
    if (entries_.empty()) throw std::logic_error("Mailbox::startWrite on an empty mailbox");
    writing_ = true;
    return entries_.front().text;
}

void Mailbox::finishWrite() {
    if (!writing_) return;
    writing_ = false;
    erase(entries_.begin());
}

Mailbox::Iterator Mailbox::erase(Iterator it) {
    bytes_ -= it->text->size();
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

// Only the latest reset, and the latest init after it, still matter: a
// browser that gets them is where one that got everything would be.
bool Mailbox::dropSuperseded() {
    const std::size_t first = writing_ ? 1 : 0;
    const std::size_t none = entries_.size();
    std::size_t lastReset = none;
    std::size_t lastInit = none;
    for (std::size_t i = first; i < entries_.size(); ++i) {
        if (entries_[i].kind == MessageKind::reset) {
            lastReset = i;
            lastInit = none;
        } else if (entries_[i].kind == MessageKind::init) {
            lastInit = i;
        }
    }
    std::deque<Entry> kept;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        const bool superseded = i >= first && entry.kind != MessageKind::hello &&
                                ((lastReset != none && i < lastReset) ||
                                 (entry.kind == MessageKind::init && i != lastInit));
        if (!superseded) {
            kept.push_back(entry);
            continue;
        }
        bytes_ -= entry.text->size();
        if (entry.kind == MessageKind::frame) --frames_;
        ++droppedMessages_;
    }
    const bool dropped = kept.size() != entries_.size();
    entries_.swap(kept);
    return dropped;
}

}  // namespace wenlox::tools::view
