// Counts what one connection delivers, for its summary.
#ifndef WENLOX_TOOLS_COMMON_SUMMARYCOUNTER_H
#define WENLOX_TOOLS_COMMON_SUMMARYCOUNTER_H

#include "ConnectionSummary.h"
#include "records/Records.h"

namespace wenlox::tools {

class SummaryCounter {
public:
    explicit SummaryCounter(int connectionNumber) { summary_.connectionNumber = connectionNumber; }

    void count(const SimData& record);
    void addBytes(int64_t count) { summary_.bytes += count; }

    ConnectionSummary& current() { return summary_; }

private:
    ConnectionSummary summary_;
};

}  // namespace wenlox::tools

#endif
