#include "MessageFramer.h"

#include <algorithm>

#include "records/Records.h"

namespace wenlox::tools::formats {

std::size_t messageLength(unsigned char type) {
    switch (type) {
    case kSimInitializationType:
        return wire::sim_initialization::kLength;
    case kObjectInitializationType:
        return wire::object_initialization::kLength;
    case kCoordinateType:
        return wire::coordinate::kLength;
    default:
        return 0;
    }
}

void MessageFramer::feed(const unsigned char* bytes, std::size_t count,
                         const MessageHandler& handler) {
    std::size_t next = 0;
    while (!lost_ && next < count) {
        if (pending_.empty()) {
            const std::size_t length = messageLength(bytes[next]);
            if (length == 0) break;
            // A whole message in the chunk goes out without a copy.
            if (count - next >= length) {
                handler(bytes + next, length);
                next += length;
                continue;
            }
        }
        const std::size_t length = messageLength(pending_.empty() ? bytes[next] : pending_[0]);
        const std::size_t wanted = std::min(length - pending_.size(), count - next);
        pending_.insert(pending_.end(), bytes + next, bytes + next + wanted);
        next += wanted;
        if (pending_.size() == length) {
            handler(pending_.data(), length);
            pending_.clear();
        }
    }
    if (next < count && !lost_ && pending_.empty() && messageLength(bytes[next]) == 0) lost_ = true;
    if (lost_) bytesAfterLoss_ += count - next;
}

}  // namespace wenlox::tools::formats
