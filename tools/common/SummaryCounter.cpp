#include "SummaryCounter.h"

#include <algorithm>

namespace wenlox::tools {

void SummaryCounter::count(const SimData& record) {
    switch (record.getType()) {
    case kSimInitializationType:
        ++summary_.simulationRecords;
        return;
    case kObjectInitializationType:
        ++summary_.objectRecords;
        return;
    case kCoordinateType:
        ++summary_.coordinateRecords;
        // Records of several objects interleave, and a sender may go back in time, so
        // the covered span is the smallest and the largest stamp, not the first and last.
        summary_.firstTimeMs =
            summary_.firstTimeMs ? std::min(*summary_.firstTimeMs, record.time) : record.time;
        summary_.lastTimeMs =
            summary_.lastTimeMs ? std::max(*summary_.lastTimeMs, record.time) : record.time;
        return;
    default:
        return;
    }
}

}  // namespace wenlox::tools
