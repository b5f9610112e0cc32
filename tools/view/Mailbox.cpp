#include "Mailbox.h"

#include <stdexcept>

namespace wenlox::tools::view {

void Mailbox::pushFrame(SharedMessage text) {
    entries_.push_back({std::move(text), true});
    ++frames_;
    while (frames_ > frameLimit_ && dropOldestFrame()) {
    }
}

void Mailbox::pushKept(SharedMessage text) { entries_.push_back({std::move(text), false}); }

const SharedMessage& Mailbox::startWrite() {
    if (entries_.empty()) throw std::logic_error("Mailbox::startWrite on an empty mailbox");
    writing_ = true;
    return entries_.front().text;
}

void Mailbox::finishWrite() {
    if (!writing_) return;
    if (entries_.front().isFrame) --frames_;
    entries_.pop_front();
    writing_ = false;
}

bool Mailbox::dropOldestFrame() {
    // The entry in flight belongs to the socket already.
    auto it = entries_.begin();
    if (writing_) ++it;
    for (; it != entries_.end(); ++it) {
        if (!it->isFrame) continue;
        entries_.erase(it);
        --frames_;
        ++dropped_;
        return true;
    }
    return false;
}

}  // namespace wenlox::tools::view
