#include "StreamDecoder.h"

#include "records/WireFormat.h"

namespace wenlox::tools {

void StreamDecoder::feed(const unsigned char* bytes, std::size_t count,
                         const RecordHandler& handler) {
    if (lost_) {
        bytesAfterLoss_ += static_cast<int64_t>(count);
        return;
    }
    pending_.insert(pending_.end(), bytes, bytes + count);
    std::size_t position = 0;
    while (position < pending_.size()) {
        int length = wire::messageLength(pending_[position]);
        if (length == 0) {
            lost_ = true;
            break;
        }
        if (pending_.size() - position < static_cast<std::size_t>(length)) break;
        RecordStorage storage;
        SimData* record = SimData::deserialize(&pending_[position], &storage);
        const MessageBytes message{&pending_[position], static_cast<std::size_t>(length)};
        position += static_cast<std::size_t>(length);
        parsedOffset_ += length;
        handler(*record, message);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(position));
}

}  // namespace wenlox::tools
