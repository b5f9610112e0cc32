#include "ClientQueue.h"

namespace wenlox::tools::formats {

void ClientQueue::push(OutgoingMessage message) {
    if (message.droppable) {
        if (droppable_ >= droppableLimit_ && dropOldest()) ++dropped_;
        ++droppable_;
    } else {
        ++kept_;
    }
    entries_.push_back(std::move(message));
}

bool ClientQueue::dropOldest() {
    // The entry being written is no longer ours to drop.
    auto it = entries_.begin() + (writing_ ? 1 : 0);
    for (; it != entries_.end(); ++it) {
        if (!it->droppable) continue;
        entries_.erase(it);
        --droppable_;
        return true;
    }
    return false;
}

const OutgoingMessage& ClientQueue::startWrite() {
    writing_ = true;
    // Once on its way, a message no longer counts against the bound of those waiting.
    if (entries_.front().droppable) {
        --droppable_;
    } else {
        --kept_;
    }
    return entries_.front();
}

void ClientQueue::finishWrite() {
    entries_.pop_front();
    writing_ = false;
}

}  // namespace wenlox::tools::formats
