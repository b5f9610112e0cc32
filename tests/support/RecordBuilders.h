// The three records as the suites and the benchmarks feed them in: what a case names, and
// plain values for the rest (a unit scale, no offset, no attributes).
#ifndef WENLOX_TESTS_SUPPORT_RECORDBUILDERS_H
#define WENLOX_TESTS_SUPPORT_RECORDBUILDERS_H

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "records/Records.h"

namespace wenlox::test {

inline SimInitializationData simulationRecord(const std::string& name, int objects) {
    SimInitializationData record;
    std::strncpy(record.simulationName, name.c_str(), sizeof record.simulationName - 1);
    record.duration = 2000;
    record.objectCount = static_cast<uint8_t>(objects);
    return record;
}

// `geometry` fills the nine geometry values from the first (scale, offset, rotation).
inline ObjectInitializationData objectRecord(int index, const std::string& name, int parent = 255,
                                             const std::string& mesh = "",
                                             std::initializer_list<float> geometry = {1, 1, 1}) {
    ObjectInitializationData record;
    record.objectIndex = static_cast<uint8_t>(index);
    record.parentIndex = static_cast<uint8_t>(parent);
    std::strncpy(record.objectName, name.c_str(), sizeof record.objectName - 1);
    std::strncpy(record.meshName, mesh.c_str(), sizeof record.meshName - 1);
    int i = 0;
    for (float value : geometry) record.geometry[i++] = value;
    record.updateRate = 50;
    return record;
}

// `values` fills the six values from the first (position, then rotation).
inline CoordinateData coordinateRecord(int32_t time, int index,
                                       std::initializer_list<float> values = {}) {
    CoordinateData record;
    record.time = time;
    record.objectIndex = static_cast<uint8_t>(index);
    int i = 0;
    for (float value : values) record.values[i++] = value;
    return record;
}

}  // namespace wenlox::test

#endif
