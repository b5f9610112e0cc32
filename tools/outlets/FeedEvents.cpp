#include "FeedEvents.h"

#include <cstring>
#include <type_traits>

#include "records/Records.h"

namespace wenlox::tools {

namespace {

// A text field's bytes up to its first zero byte or the end of the field.
std::string fieldText(const char* field, std::size_t width) {
    const void* end = std::memchr(field, '\0', width);
    std::size_t length = end ? static_cast<const char*>(end) - field : width;
    return std::string(field, length);
}

SimulationInfo simulationFrom(const SimInitializationData& record, int connection) {
    SimulationInfo info;
    info.connection = connection;
    info.time = record.time;
    info.name = fieldText(record.simulationName, sizeof record.simulationName);
    info.duration = record.duration;
    info.objectCount = record.objectCount;
    return info;
}

ObjectInfo objectFrom(const ObjectInitializationData& record, int connection) {
    ObjectInfo info;
    info.connection = connection;
    info.time = record.time;
    info.index = record.objectIndex;
    info.parent = record.parentIndex;
    info.meshName = fieldText(record.meshName, sizeof record.meshName);
    info.objectName = fieldText(record.objectName, sizeof record.objectName);
    std::memcpy(info.geometry, record.geometry, sizeof info.geometry);
    info.updateRate = record.updateRate;
    return info;
}

}  // namespace

CoordinateSample sampleFromRecord(const CoordinateData& record, int connection) {
    CoordinateSample sample;
    sample.connection = connection;
    sample.time = record.time;
    sample.index = record.objectIndex;
    std::memcpy(sample.attributes, record.attributes, sizeof sample.attributes);
    std::memcpy(sample.values, record.values, sizeof sample.values);
    return sample;
}

int connectionOf(const FeedEvent& event) {
    return std::visit(
        [](const auto& held) {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, SourceState>)
                return 0;
            else
                return static_cast<int>(held.connection);
        },
        event);
}

bool eventFromRecord(const SimData& record, FeedEvent* event, int connection) {
    switch (record.getType()) {
    case kSimInitializationType:
        *event = simulationFrom(static_cast<const SimInitializationData&>(record), connection);
        return true;
    case kObjectInitializationType:
        *event = objectFrom(static_cast<const ObjectInitializationData&>(record), connection);
        return true;
    case kCoordinateType:
        *event = sampleFromRecord(static_cast<const CoordinateData&>(record), connection);
        return true;
    default:
        return false;
    }
}

}  // namespace wenlox::tools
