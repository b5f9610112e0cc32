#include "ObjectInitializationData.h"

#include <string.h>

#include "TextField.h"
#include "WireFormat.h"

namespace layout = wire::object_initialization;

namespace {
// Zero at load; only serialize writes it, always the same positions, so the fill stays zero.
unsigned char messageBuffer[layout::kLength];
}  // namespace

ObjectInitializationData::ObjectInitializationData()
    : SimData(kObjectInitializationType), objectIndex(0), parentIndex(0), updateRate(0) {
    memset(meshName, 0, sizeof meshName);
    memset(objectName, 0, sizeof objectName);
    for (int i = 0; i < layout::kGeometryCount; ++i) geometry[i] = 0.0f;
}

ObjectInitializationData::ObjectInitializationData(const ObjectInitializationData& other)
    : SimData(other, kObjectInitializationType),
      objectIndex(other.objectIndex),
      parentIndex(other.parentIndex),
      updateRate(other.updateRate) {
    text_field::copyTerminated(meshName, other.meshName, sizeof meshName);
    text_field::copyTerminated(objectName, other.objectName, sizeof objectName);
    // memcpy keeps every float's bit pattern, NaN payloads included.
    memcpy(geometry, other.geometry, sizeof geometry);
}

unsigned char* ObjectInitializationData::serialize() {
    unsigned char* message = messageBuffer;
    message[layout::kType] = kObjectInitializationType;
    message[layout::kObjectIndex] = objectIndex;
    wire::putInt32LE(message + layout::kTime, time);
    memcpy(message + layout::kMeshName, meshName, layout::kMeshNameWidth);
    memcpy(message + layout::kObjectName, objectName, layout::kObjectNameWidth);
    for (int i = 0; i < layout::kGeometryCount; ++i)
        writeFloat(geometry[i], message + layout::kGeometry + 4 * i);
    message[layout::kParentIndex] = parentIndex;
    message[layout::kUpdateRate] = updateRate;
    return message;
}

void ObjectInitializationData::decodeFrom(const unsigned char* message) {
    type = message[layout::kType];
    objectIndex = message[layout::kObjectIndex];
    time = wire::getInt32LE(message + layout::kTime);
    memcpy(meshName, message + layout::kMeshName, layout::kMeshNameWidth);
    memcpy(objectName, message + layout::kObjectName, layout::kObjectNameWidth);
    for (int i = 0; i < layout::kGeometryCount; ++i)
        readFloat(&geometry[i], message + layout::kGeometry + 4 * i);
    parentIndex = message[layout::kParentIndex];
    updateRate = message[layout::kUpdateRate];
}
