// wenlox-recv's --foxglove: the records of every connection, handed to the live feed.
#ifndef WENLOX_TOOLS_FORMATS_FOXGLOVEFEEDSINK_H
#define WENLOX_TOOLS_FORMATS_FOXGLOVEFEEDSINK_H

#include "FoxgloveFeed.h"
#include "tools/common/RecordSink.h"

namespace wenlox::tools::formats {

class FoxgloveFeedSink : public RecordSink {
public:
    explicit FoxgloveFeedSink(FoxgloveFeed& feed) : feed_(feed) {}

    void connectionStarted(int connectionNumber) override {
        feed_.connectionStarted(connectionNumber);
    }
    void record(const SimData& record) override { feed_.record(record); }
    void connectionEnded(const ConnectionSummary&) override { feed_.connectionEnded(); }

private:
    FoxgloveFeed& feed_;
};

}  // namespace wenlox::tools::formats

#endif
