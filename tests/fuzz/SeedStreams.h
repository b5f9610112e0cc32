// Encoded records for seed corpora: the messages the encoder produces, and
// streams of them back to back.
#ifndef WENLOX_TESTS_FUZZ_SEEDSTREAMS_H
#define WENLOX_TESTS_FUZZ_SEEDSTREAMS_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "records/Records.h"

namespace seeds {

typedef std::vector<uint8_t> Bytes;

inline Bytes messageOf(SimData& record) {
    const unsigned char* message = record.serialize();
    return Bytes(message, message + wire::messageLength(record.getType()));
}

inline Bytes simulationMessage(const char* name, int32_t duration, uint8_t objects) {
    SimInitializationData record;
    strncpy(record.simulationName, name, sizeof record.simulationName - 1);
    record.duration = duration;
    record.objectCount = objects;
    return messageOf(record);
}

inline Bytes objectMessage(uint8_t index, uint8_t parent, const char* mesh, const char* name) {
    ObjectInitializationData record;
    record.objectIndex = index;
    record.parentIndex = parent;
    strncpy(record.meshName, mesh, sizeof record.meshName - 1);
    strncpy(record.objectName, name, sizeof record.objectName - 1);
    for (int i = 0; i < 9; ++i) record.geometry[i] = 0.5f * static_cast<float>(i + 1);
    record.updateRate = 10;
    return messageOf(record);
}

inline Bytes coordinateMessage(uint8_t index, int32_t time, float value) {
    CoordinateData record;
    record.objectIndex = index;
    record.time = time;
    for (int i = 0; i < 6; ++i) record.values[i] = value + static_cast<float>(i);
    record.attributes[0] = 1;
    record.attributes[1] = 2;
    record.attributes[2] = 255;
    return messageOf(record);
}

inline void append(Bytes& stream, const Bytes& message) {
    stream.insert(stream.end(), message.begin(), message.end());
}

// What a run of `objects` blocks over `steps` sample hits sends.
inline Bytes runStream(int objects, int steps) {
    Bytes stream = simulationMessage("demo", 1000, static_cast<uint8_t>(objects));
    for (int i = 0; i < objects; ++i)
        append(stream, objectMessage(static_cast<uint8_t>(i), i == 0 ? 255 : 0, "meshes/cube.obj",
                                     i == 0 ? "base" : "arm"));
    for (int step = 0; step < steps; ++step)
        for (int i = 0; i < objects; ++i)
            append(stream, coordinateMessage(static_cast<uint8_t>(i), step * 100,
                                             static_cast<float>(step)));
    return stream;
}

}  // namespace seeds

#endif
