#include "CoordinateData.h"

#include <string.h>

#include "WireFormat.h"

namespace layout = wire::coordinate;

namespace {
// Zero at load; only serialize writes it, always the same positions, so the fill stays zero.
unsigned char messageBuffer[layout::kLength];
}  // namespace

CoordinateData::CoordinateData() : SimData(kCoordinateType), objectIndex(0) {
    memset(attributes, 0, sizeof attributes);
    for (int i = 0; i < 6; ++i) values[i] = 0.0f;
}

CoordinateData::CoordinateData(const CoordinateData& other)
    : SimData(other, kCoordinateType), objectIndex(other.objectIndex) {
    memcpy(attributes, other.attributes, sizeof attributes);
    memcpy(values, other.values, sizeof values);
}

unsigned char* CoordinateData::serialize() {
    unsigned char* message = messageBuffer;
    message[layout::kType] = kCoordinateType;
    wire::putInt32LE(message + layout::kTime, time);
    message[layout::kObjectIndex] = objectIndex;
    for (int i = 0; i < layout::kAttributeCount; ++i)
        message[layout::kAttributes + i] = attributes[i];
    for (int i = 0; i < 3; ++i) {
        writeFloat(values[3 + i], message + layout::kValuesThreeToFive + 4 * i);
        writeFloat(values[i], message + layout::kValuesZeroToTwo + 4 * i);
    }
    return message;
}

void CoordinateData::decodeFrom(const unsigned char* message) {
    type = message[layout::kType];
    time = wire::getInt32LE(message + layout::kTime);
    objectIndex = message[layout::kObjectIndex];
    for (int i = 0; i < layout::kAttributeCount; ++i)
        attributes[i] = message[layout::kAttributes + i];
    for (int i = 0; i < 3; ++i) {
        readFloat(&values[3 + i], message + layout::kValuesThreeToFive + 4 * i);
        readFloat(&values[i], message + layout::kValuesZeroToTwo + 4 * i);
    }
}
