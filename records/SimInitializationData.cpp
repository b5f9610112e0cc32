#include "SimInitializationData.h"

#include <string.h>

#include "TextField.h"
#include "WireFormat.h"

namespace layout = wire::sim_initialization;

namespace {
// Zero at load; only serialize writes it, always the same positions, so the fill stays zero.
unsigned char messageBuffer[layout::kLength];
}  // namespace

SimInitializationData::SimInitializationData()
    : SimData(kSimInitializationType), duration(0), objectCount(0) {
    memset(simulationName, 0, sizeof simulationName);
}

SimInitializationData::SimInitializationData(const SimInitializationData& other)
    : SimData(other, kSimInitializationType),
      duration(other.duration),
      objectCount(other.objectCount) {
    text_field::copyTerminated(simulationName, other.simulationName, sizeof simulationName);
}

unsigned char* SimInitializationData::serialize() {
    unsigned char* message = messageBuffer;
    message[layout::kType] = kSimInitializationType;
    message[layout::kObjectCount] = objectCount;
    wire::putInt32LE(message + layout::kTime, time);
    wire::putInt32LE(message + layout::kDuration, duration);
    memcpy(message + layout::kSimulationName, simulationName, layout::kSimulationNameWidth);
    return message;
}

void SimInitializationData::decodeFrom(const unsigned char* message) {
    type = message[layout::kType];
    objectCount = message[layout::kObjectCount];
    time = wire::getInt32LE(message + layout::kTime);
    duration = wire::getInt32LE(message + layout::kDuration);
    memcpy(simulationName, message + layout::kSimulationName, layout::kSimulationNameWidth);
}
