// A small stream as the block sends it, made by the encoder: a simulation, a parent, a
// child riding on it, and their coordinates.
#ifndef WENLOX_TESTS_TOOLS_KNOWNSTREAM_H
#define WENLOX_TESTS_TOOLS_KNOWNSTREAM_H

#include <cstring>
#include <string>
#include <vector>

#include "records/Records.h"

namespace wenlox::test {

using Bytes = std::vector<unsigned char>;

inline void append(Bytes& stream, SimData& record) {
    int length = wire::messageLength(record.getType());
    const unsigned char* message = record.serialize();
    stream.insert(stream.end(), message, message + length);
}

inline SimInitializationData knownSimulation() {
    SimInitializationData record;
    std::strcpy(record.simulationName, "demo");
    record.duration = 2500;
    record.objectCount = 2;
    return record;
}

inline ObjectInitializationData knownObject(uint8_t index, uint8_t parent, const char* name) {
    ObjectInitializationData record;
    record.objectIndex = index;
    record.parentIndex = parent;
    std::strcpy(record.meshName, "meshes/box.obj");
    std::strcpy(record.objectName, name);
    for (int i = 0; i < 9; ++i) record.geometry[i] = 0.5f * static_cast<float>(i);
    record.updateRate = 10;
    return record;
}

inline CoordinateData knownCoordinate(int32_t time, uint8_t index, float x) {
    CoordinateData record;
    record.time = time;
    record.objectIndex = index;
    record.attributes[0] = 1;
    record.attributes[1] = 0;
    record.attributes[2] = 255;
    const float values[6] = {x, 2.0f, -0.1f, 0.0f, 0.25f, 1e-7f};
    std::memcpy(record.values, values, sizeof values);
    return record;
}

// A coordinate record of the known stream: its time (ms) and its object.
struct Pose {
    int32_t time;
    uint8_t index;
};

// simulation, object 0 "base", object 1 "arm" (parent 0), then `poses` in their order.
inline Bytes knownStreamOf(const std::vector<Pose>& poses) {
    Bytes stream;
    SimInitializationData simulation = knownSimulation();
    append(stream, simulation);
    ObjectInitializationData base = knownObject(0, 255, "base");
    ObjectInitializationData arm = knownObject(1, 0, "arm");
    append(stream, base);
    append(stream, arm);
    for (const Pose& pose : poses) {
        CoordinateData coordinate =
            knownCoordinate(pose.time, pose.index, 1.5f + pose.time / 100.0f);
        append(stream, coordinate);
    }
    return stream;
}

// Both objects at each of `times` (ms).
inline std::vector<Pose> bothAt(const std::vector<int32_t>& times) {
    std::vector<Pose> poses;
    for (int32_t time : times)
        for (uint8_t index : {0, 1}) poses.push_back({time, index});
    return poses;
}

inline Bytes knownStreamAt(const std::vector<int32_t>& times) {
    return knownStreamOf(bothAt(times));
}

// At 0 ms and 100 ms: 60 + 2 * 156 + 4 * 40 = 532 bytes.
inline Bytes knownStream() { return knownStreamAt({0, 100}); }

const int kKnownStreamRecords = 7;
const int kKnownStreamLength = 532;

}  // namespace wenlox::test

#endif
