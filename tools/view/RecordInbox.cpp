#include "RecordInbox.h"

namespace wenlox::tools::view {

void RecordInbox::push(const CoordinateSample& sample) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.samples_.size() >= sampleLimit_) {
        ++dropped_;
        return;
    }
    pending_.samples_.push_back(sample);
}

void RecordInbox::push(FeedEvent event) {
    if (auto* sample = std::get_if<CoordinateSample>(&event)) return push(*sample);
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.controls_.emplace_back(pending_.samples_.size(), std::move(event));
}

void RecordInbox::takeAll(InboxBatch& batch) {
    batch.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(batch, pending_);
}

uint64_t RecordInbox::droppedSamples() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

}  // namespace wenlox::tools::view
