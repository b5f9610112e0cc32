#include "MessageFramer.h"

#include <algorithm>

#include "records/WireFormat.h"

namespace wenlox::tools {

void MessageFramer::feed(const unsigned char* bytes, std::size_t count,
                         const MessageHandler& handler) {
    std::size_t next = 0;
    while (!lost_ && next < count) {
        const unsigned char type = pending_.empty() ? bytes[next] : pending_.front();
        const std::size_t length = static_cast<std::size_t>(wire::messageLength(type));
        if (length == 0) {
            lost_ = true;
            lostByte_ = type;
            break;
        }
        if (pending_.empty() && count - next >= length) {
            handler(bytes + next, length);
            next += length;
            offset_ += static_cast<int64_t>(length);
            continue;
        }
        const std::size_t wanted = std::min(length - pending_.size(), count - next);
        pending_.insert(pending_.end(), bytes + next, bytes + next + wanted);
        next += wanted;
        if (pending_.size() < length) continue;
        handler(pending_.data(), length);
        pending_.clear();
        offset_ += static_cast<int64_t>(length);
    }
    if (lost_) bytesAfterLoss_ += static_cast<int64_t>(count - next);
}

}  // namespace wenlox::tools
