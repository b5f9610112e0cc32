// wenlox-recv's --foxglove: the records of the connections, handed to the live feed, which
// shows one run at a time (FoxgloveFeed.h).
#ifndef WENLOX_TOOLS_FORMATS_FOXGLOVEFEEDSINK_H
#define WENLOX_TOOLS_FORMATS_FOXGLOVEFEEDSINK_H

#include "FoxgloveFeed.h"
#include "tools/common/RecordSink.h"

namespace wenlox::tools::formats {

class FoxgloveFeedSink : public RecordSink {
public:
    explicit FoxgloveFeedSink(FoxgloveFeed& feed) : feed_(feed) {}

    void connectionStarted(int connectionNumber) override {
        connection_ = connectionNumber;
        feed_.connectionStarted(connectionNumber);
    }
    void record(const SimData& record, const MessageBytes&) override {
        feed_.record(record, connection_);
    }
    void connectionEnded(const ConnectionSummary&) override { feed_.connectionEnded(connection_); }

private:
    FoxgloveFeed& feed_;
    int connection_ = 0;
};

}  // namespace wenlox::tools::formats

#endif
