// Counts what one connection delivers, for its summary.
#ifndef WENLOX_TOOLS_RECV_SUMMARYCOUNTER_H
#define WENLOX_TOOLS_RECV_SUMMARYCOUNTER_H

#include "ConnectionSummary.h"
#include "records/Records.h"

class SummaryCounter {
public:
    explicit SummaryCounter(int connectionNumber) { summary.connectionNumber = connectionNumber; }

    void count(const SimData& record);
    void addBytes(int64_t count) { summary.bytes += count; }

    ConnectionSummary& current() { return summary; }

private:
    ConnectionSummary summary;
};

#endif
