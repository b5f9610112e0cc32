// A sink that keeps every connection's summary and counts the records, where the test
// thread may look and wait.
#ifndef WENLOX_TESTS_TOOLS_SUMMARYKEEPER_H
#define WENLOX_TESTS_TOOLS_SUMMARYKEEPER_H

#include <mutex>
#include <vector>

#include "EventCount.h"
#include "tools/common/RecordSink.h"

namespace wenlox::test {

class SummaryKeeper : public tools::RecordSink {
public:
    void record(const SimData&, const tools::MessageBytes&) override { records_.add(); }
    void connectionEnded(const tools::ConnectionSummary& summary) override {
        std::lock_guard<std::mutex> guard(lock_);
        kept_.push_back(summary);
    }

    // Call once the receiver has ended.
    const std::vector<tools::ConnectionSummary>& kept() const { return kept_; }
    EventCount& records() { return records_; }

private:
    std::mutex lock_;
    std::vector<tools::ConnectionSummary> kept_;
    EventCount records_;
};

}  // namespace wenlox::test

#endif
