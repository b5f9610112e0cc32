#include "RecordInbox.h"

namespace view {

void RecordInbox::push(FeedEvent event) {
    const bool isSample = std::holds_alternative<CoordinateSample>(event);
    std::lock_guard<std::mutex> lock(mutex_);
    if (isSample) {
        if (samples_ >= sampleLimit_) {
            ++dropped_;
            return;
        }
        ++samples_;
    }
    events_.push_back(std::move(event));
}

std::vector<FeedEvent> RecordInbox::takeAll() {
    std::vector<FeedEvent> taken;
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(events_);
    samples_ = 0;
    return taken;
}

uint64_t RecordInbox::droppedSamples() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

}  // namespace view
