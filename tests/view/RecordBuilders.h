// Small builders for the records a view test feeds in.
#ifndef WENLOX_TESTS_VIEW_RECORDBUILDERS_H
#define WENLOX_TESTS_VIEW_RECORDBUILDERS_H

#include <cstring>
#include <string>

#include "records/Records.h"
#include "tools/view/FeedEvents.h"

namespace wenlox::test {

inline SimInitializationData simulationRecord(const std::string& name, int objects) {
    SimInitializationData record;
    std::strncpy(record.simulationName, name.c_str(), sizeof record.simulationName - 1);
    record.duration = 10000;
    record.objectCount = static_cast<uint8_t>(objects);
    return record;
}

inline ObjectInitializationData objectRecord(int index, const std::string& name, int parent = 255,
                                             const std::string& mesh = "") {
    ObjectInitializationData record;
    record.objectIndex = static_cast<uint8_t>(index);
    record.parentIndex = static_cast<uint8_t>(parent);
    std::strncpy(record.objectName, name.c_str(), sizeof record.objectName - 1);
    std::strncpy(record.meshName, mesh.c_str(), sizeof record.meshName - 1);
    for (int i = 0; i < 3; ++i) record.geometry[i] = 1.0f;  // unit scale, no offset
    record.updateRate = 50;
    return record;
}

inline CoordinateData coordinateRecord(int32_t time, int index, float x) {
    CoordinateData record;
    record.time = time;
    record.objectIndex = static_cast<uint8_t>(index);
    record.values[0] = x;
    return record;
}

template <class Record>
tools::view::FeedEvent eventOf(const Record& record) {
    tools::view::FeedEvent event;
    tools::view::eventFromRecord(record, &event);
    return event;
}

}  // namespace wenlox::test

#endif
