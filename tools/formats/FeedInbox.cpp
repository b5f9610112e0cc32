#include "FeedInbox.h"

namespace wenlox::tools::formats {

void FeedInbox::pushRunStart() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.emplace_back(RunStart{});
}

void FeedInbox::push(const SimData& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (record.getType()) {
    case kSimInitializationType:
        pending_.emplace_back(static_cast<const SimInitializationData&>(record));
        return;
    case kObjectInitializationType:
        pending_.emplace_back(static_cast<const ObjectInitializationData&>(record));
        return;
    case kCoordinateType:
        if (coordinates_ >= coordinateLimit_) {
            ++dropped_;
            return;
        }
        ++coordinates_;
        pending_.emplace_back(static_cast<const CoordinateData&>(record));
        return;
    default:
        return;
    }
}

void FeedInbox::takeAll(std::vector<FeedEvent>& batch) {
    batch.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(batch, pending_);
    coordinates_ = 0;
}

uint64_t FeedInbox::dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

}  // namespace wenlox::tools::formats
