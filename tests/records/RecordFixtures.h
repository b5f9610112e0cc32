// Records with values whose bytes all differ, and helpers to compare messages.
#ifndef WENLOX_TESTS_RECORDS_RECORDFIXTURES_H
#define WENLOX_TESTS_RECORDS_RECORDFIXTURES_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "records/Records.h"

inline std::vector<unsigned char> bytesOf(const unsigned char* data, int length) {
    return std::vector<unsigned char>(data, data + length);
}

inline uint32_t bitsOf(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline float floatWithBits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

inline CoordinateData exampleCoordinate() {
    CoordinateData record;
    record.time = 500;
    record.objectIndex = 2;
    record.attributes[0] = 1;
    record.attributes[1] = 0;
    record.attributes[2] = 3;
    const float values[6] = {1.0f, 2.0f, 3.0f, 0.5f, 0.25f, -1.0f};
    memcpy(record.values, values, sizeof values);
    return record;
}

// The message of exampleCoordinate(), byte for byte.
inline std::vector<unsigned char> exampleCoordinateMessage() {
    return {0x03, 0xf4, 0x01, 0x00, 0x00, 0x02, 0x01, 0x00, 0x03, 0x3f, 0x00, 0x00, 0x00, 0x3e,
            0x80, 0x00, 0x00, 0xbf, 0x80, 0x00, 0x00, 0x3f, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00,
            0x00, 0x40, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

inline SimInitializationData exampleSimulation() {
    SimInitializationData record;
    record.objectCount = 3;
    record.duration = 0x04030201;
    strcpy(record.simulationName, "demo");
    return record;
}

inline ObjectInitializationData exampleObject() {
    ObjectInitializationData record;
    record.time = -2;
    record.objectIndex = 7;
    record.parentIndex = 255;
    strcpy(record.meshName, "meshes/arm.obj");
    strcpy(record.objectName, "arm");
    for (int i = 0; i < 9; ++i) record.geometry[i] = 1.5f * static_cast<float>(i + 1);
    record.updateRate = 10;
    return record;
}

#endif
