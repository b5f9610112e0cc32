// The one place the receive thread and the view's server thread meet: a
// short critical section per record, so the receive loop never waits on a
// browser. Coordinates beyond a bound are dropped here too, should the server
// thread ever fall behind the stream.
#ifndef WENLOX_TOOLS_VIEW_RECORDINBOX_H
#define WENLOX_TOOLS_VIEW_RECORDINBOX_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "FeedEvents.h"

namespace view {

class RecordInbox {
public:
    explicit RecordInbox(std::size_t sampleLimit) : sampleLimit_(sampleLimit) {}

    void push(FeedEvent event);
    std::vector<FeedEvent> takeAll();
    uint64_t droppedSamples() const;

private:
    mutable std::mutex mutex_;
    std::vector<FeedEvent> events_;
    std::size_t samples_ = 0;
    std::size_t sampleLimit_;
    uint64_t dropped_ = 0;
};

}  // namespace view

#endif
