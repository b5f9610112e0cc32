// wenlox-recv's --foxglove: the records of the connections, handed to the live feed.
//
// The feed shows one run at a time. With simulations received side by side, each has a
// sink of its own, and the feed follows the first to start until it ends; a run that starts
// while another is shown is not shown, so that the viewer never sees two runs mixed.
#ifndef WENLOX_TOOLS_FORMATS_FOXGLOVEFEEDSINK_H
#define WENLOX_TOOLS_FORMATS_FOXGLOVEFEEDSINK_H

#include <atomic>
#include <memory>

#include "FoxgloveFeed.h"
#include "tools/common/RecordSink.h"

namespace wenlox::tools::formats {

// The feed and the connection it follows (0: none).
struct FollowedFeed {
    explicit FollowedFeed(std::unique_ptr<FoxgloveFeed> served) : feed(std::move(served)) {}
    std::unique_ptr<FoxgloveFeed> feed;
    std::atomic<int> connection{0};
};

class FoxgloveFeedSink : public RecordSink {
public:
    explicit FoxgloveFeedSink(FollowedFeed& followed) : followed_(followed) {}

    void connectionStarted(int connectionNumber) override {
        int none = 0;
        shown_ = followed_.connection.compare_exchange_strong(none, connectionNumber);
        if (shown_) followed_.feed->connectionStarted(connectionNumber);
    }
    void record(const SimData& record, const MessageBytes&) override {
        if (shown_) followed_.feed->record(record);
    }
    void connectionEnded(const ConnectionSummary&) override {
        if (!shown_) return;
        followed_.feed->connectionEnded();
        shown_ = false;
        followed_.connection.store(0);
    }

private:
    FollowedFeed& followed_;
    bool shown_ = false;
};

}  // namespace wenlox::tools::formats

#endif
