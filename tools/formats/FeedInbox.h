// The one place the receive thread and the feed's server thread meet: a short critical
// section per record, so the receive loop never waits on a client. Coordinates beyond a
// bound are dropped here, should the server thread ever fall behind the stream.
#ifndef WENLOX_TOOLS_FORMATS_FEEDINBOX_H
#define WENLOX_TOOLS_FORMATS_FEEDINBOX_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <variant>
#include <vector>

#include "records/Records.h"

namespace wenlox::tools::formats {

struct RunStart {};
using FeedEvent =
    std::variant<RunStart, SimInitializationData, ObjectInitializationData, CoordinateData>;

class FeedInbox {
public:
    explicit FeedInbox(std::size_t coordinateLimit) : coordinateLimit_(coordinateLimit) {}

    void pushRunStart();
    void push(const SimData& record);
    // Hands over what arrived and takes `batch`'s storage back for reuse.
    void takeAll(std::vector<FeedEvent>& batch);
    uint64_t dropped() const;

private:
    mutable std::mutex mutex_;
    std::vector<FeedEvent> pending_;
    std::size_t coordinates_ = 0;
    std::size_t coordinateLimit_;
    uint64_t dropped_ = 0;
};

}  // namespace wenlox::tools::formats

#endif
