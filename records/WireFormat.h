// Byte-level helpers and the fixed layouts of the three messages.
//
// Integers travel little-endian and floats big-endian. Both are built from
// unsigned bytes with shifts, so the host's own byte order never matters.
#ifndef WENLOX_RECORDS_WIREFORMAT_H
#define WENLOX_RECORDS_WIREFORMAT_H

#include <stdint.h>
#include <string.h>

namespace wire {

inline void putInt32LE(unsigned char* destination, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    destination[0] = static_cast<unsigned char>(bits & 255u);
    destination[1] = static_cast<unsigned char>((bits >> 8) & 255u);
    destination[2] = static_cast<unsigned char>((bits >> 16) & 255u);
    destination[3] = static_cast<unsigned char>((bits >> 24) & 255u);
}

inline int32_t getInt32LE(const unsigned char* source) {
    uint32_t bits = static_cast<uint32_t>(source[0]) | (static_cast<uint32_t>(source[1]) << 8) |
                    (static_cast<uint32_t>(source[2]) << 16) |
                    (static_cast<uint32_t>(source[3]) << 24);
    // Two's complement reinterpretation without relying on an out-of-range conversion.
    int32_t value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

inline void putUint32BE(unsigned char* destination, uint32_t bits) {
    destination[0] = static_cast<unsigned char>((bits >> 24) & 255u);
    destination[1] = static_cast<unsigned char>((bits >> 16) & 255u);
    destination[2] = static_cast<unsigned char>((bits >> 8) & 255u);
    destination[3] = static_cast<unsigned char>(bits & 255u);
}

inline uint32_t getUint32BE(const unsigned char* source) {
    return (static_cast<uint32_t>(source[0]) << 24) | (static_cast<uint32_t>(source[1]) << 16) |
           (static_cast<uint32_t>(source[2]) << 8) | static_cast<uint32_t>(source[3]);
}

// Offsets and widths of each message. The length is the end of the last field;
// the static_asserts keep the tables honest when a field moves.
namespace sim_initialization {
const int kType = 0;
const int kObjectCount = 1;
const int kTime = 2;
const int kDuration = 6;
const int kSimulationName = 10;
const int kSimulationNameWidth = 40;
const int kFill = kSimulationName + kSimulationNameWidth;
const int kFillWidth = 10;
const int kLength = kFill + kFillWidth;
}  // namespace sim_initialization

namespace object_initialization {
const int kType = 0;
const int kObjectIndex = 1;
const int kTime = 2;
const int kMeshName = 6;
const int kMeshNameWidth = 80;
const int kFillAfterMesh = kMeshName + kMeshNameWidth;
const int kObjectName = kFillAfterMesh + 1;
const int kObjectNameWidth = 20;
const int kFillAfterName = kObjectName + kObjectNameWidth;
const int kGeometry = kFillAfterName + 1;
const int kGeometryCount = 9;
const int kParentIndex = kGeometry + 4 * kGeometryCount;
const int kUpdateRate = kParentIndex + 1;
const int kFill = kUpdateRate + 1;
const int kFillWidth = 10;
const int kLength = kFill + kFillWidth;
}  // namespace object_initialization

namespace coordinate {
const int kType = 0;
const int kTime = 1;
const int kObjectIndex = 5;
const int kAttributes = 6;
const int kAttributeCount = 3;
// The message carries values 3..5 before values 0..2.
const int kValuesThreeToFive = kAttributes + kAttributeCount;
const int kValuesZeroToTwo = kValuesThreeToFive + 12;
const int kFill = kValuesZeroToTwo + 12;
const int kFillWidth = 7;
const int kLength = kFill + kFillWidth;
}  // namespace coordinate

static_assert(sim_initialization::kLength == 60, "simulation message is 60 bytes");
static_assert(object_initialization::kGeometry == 108, "geometry starts at offset 108");
static_assert(object_initialization::kParentIndex == 144, "parent index at offset 144");
static_assert(object_initialization::kLength == 156, "object message is 156 bytes");
static_assert(coordinate::kValuesZeroToTwo == 21, "values 0..2 start at offset 21");
static_assert(coordinate::kLength == 40, "coordinate message is 40 bytes");

const int kLongestMessage = object_initialization::kLength;

// The message length that a type byte announces, or 0 for a byte that is no record type.
inline int messageLength(int typeCode) {
    switch (typeCode) {
    case 1:
        return sim_initialization::kLength;
    case 2:
        return object_initialization::kLength;
    case 3:
        return coordinate::kLength;
    default:
        return 0;
    }
}

}  // namespace wire

#endif
