#include "SummaryCounter.h"

#include <algorithm>

void SummaryCounter::count(const SimData& record) {
    switch (record.getType()) {
    case kSimInitializationType:
        ++summary.simulationRecords;
        return;
    case kObjectInitializationType:
        ++summary.objectRecords;
        return;
    case kCoordinateType:
        ++summary.coordinateRecords;
        // Records of several objects interleave, and a sender may go back in time, so
        // the covered span is the smallest and the largest stamp, not the first and last.
        summary.firstTimeMs =
            summary.firstTimeMs ? std::min(*summary.firstTimeMs, record.time) : record.time;
        summary.lastTimeMs =
            summary.lastTimeMs ? std::max(*summary.lastTimeMs, record.time) : record.time;
        return;
    default:
        return;
    }
}
