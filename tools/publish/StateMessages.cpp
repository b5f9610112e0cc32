#include "StateMessages.h"

#include "tools/common/JsonLinesSink.h"
#include "tools/common/TextEscape.h"

namespace wenlox::tools::publish {

void StateMessages::record(const SimData& record, const Emit& emit) {
    switch (record.getType()) {
    case kSimInitializationType: {
        const auto& simulation = static_cast<const SimInitializationData&>(record);
        simulationName_ = bytesAsLatin1Utf8(fieldBytes(simulation.simulationName));
        expectedObjects_ = simulation.objectCount;
        ++records_;
        emit(Channel::simulation, recordAsJson(record));
        return;
    }
    case kObjectInitializationType: {
        const auto& object = static_cast<const ObjectInitializationData&>(record);
        objects_[object.objectIndex] = recordAsJson(record);
        objectsPending_ = true;
        ++records_;
        if (static_cast<int>(objects_.size()) == expectedObjects_) emitObjects(emit);
        return;
    }
    case kCoordinateType: {
        const auto& coordinate = static_cast<const CoordinateData&>(record);
        if (objectsPending_) emitObjects(emit);
        if (frameTime_ && *frameTime_ != coordinate.time) {
            if (!frameSent_) emitFrame(emit);
            pausedOnce_ = false;
        }
        frameTime_ = coordinate.time;
        frameSent_ = false;
        latest_[coordinate.objectIndex] = recordAsJson(record);
        ++records_;
        return;
    }
    default:
        return;
    }
}

void StateMessages::pause(const Emit& emit) {
    if (!frameTime_ || pausedOnce_) return;
    emitFrame(emit);
    pausedOnce_ = true;
    frameSent_ = true;
}

void StateMessages::finish(const Emit& emit) {
    if (objectsPending_) emitObjects(emit);
    if (frameTime_ && !frameSent_) emitFrame(emit);
    frameTime_.reset();
}

void StateMessages::emitObjects(const Emit& emit) {
    std::string json = "[";
    for (const auto& [index, object] : objects_) {
        if (json.size() > 1) json += ',';
        json += object;
    }
    json += ']';
    objectsPending_ = false;
    emit(Channel::objects, std::move(json));
}

void StateMessages::emitFrame(const Emit& emit) {
    std::string json = "{\"time\":" + std::to_string(*frameTime_) +
                       ",\"records\":" + std::to_string(records_) + ",\"objects\":[";
    bool first = true;
    for (const auto& [index, coordinate] : latest_) {
        if (!first) json += ',';
        first = false;
        json += coordinate;
    }
    json += "]}";
    emit(Channel::frame, std::move(json));
}

}  // namespace wenlox::tools::publish
