// The one place the receive thread and the view's server thread meet: a
// short critical section per record, so the receive loop never waits on a
// browser. Coordinates beyond a bound are dropped here too, should the server
// thread ever fall behind the stream.
#ifndef WENLOX_TOOLS_VIEW_RECORDINBOX_H
#define WENLOX_TOOLS_VIEW_RECORDINBOX_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "FeedEvents.h"

namespace wenlox::tools::view {

// What arrived between two drains. Coordinates, nearly all of the traffic,
// are kept apart in their own compact list; every other event notes how many
// coordinates came before it, so that `replay` restores the order.
class InboxBatch {
public:
    template <class Visitor>
    void replay(Visitor&& visit) const {
        std::size_t next = 0;
        for (const auto& control : controls_) {
            for (; next < control.first; ++next) visit(FeedEvent(samples_[next]));
            visit(control.second);
        }
        for (; next < samples_.size(); ++next) visit(FeedEvent(samples_[next]));
    }
    std::size_t size() const { return samples_.size() + controls_.size(); }

private:
    friend class RecordInbox;
    void clear() {
        samples_.clear();
        controls_.clear();
    }
    std::vector<CoordinateSample> samples_;
    std::vector<std::pair<std::size_t, FeedEvent>> controls_;
};

class RecordInbox {
public:
    explicit RecordInbox(std::size_t sampleLimit) : sampleLimit_(sampleLimit) {}

    void push(const CoordinateSample& sample);
    void push(FeedEvent event);
    // Hands over what arrived and takes `batch`'s storage back for reuse, so
    // that a steady stream allocates nothing.
    void takeAll(InboxBatch& batch);
    uint64_t droppedSamples() const;

private:
    mutable std::mutex mutex_;
    InboxBatch pending_;
    std::size_t sampleLimit_;
    uint64_t dropped_ = 0;
};

}  // namespace wenlox::tools::view

#endif
