#include "NamingSink.h"

namespace wenlox::tools {

void NamingSink::connectionStarted(int connectionNumber) {
    names_.clear();
    started(connectionNumber);
}

void NamingSink::record(const SimData& record, const MessageBytes&) {
    switch (record.getType()) {
    case kSimInitializationType:
        simulation(static_cast<const SimInitializationData&>(record));
        break;
    case kObjectInitializationType: {
        const auto& object = static_cast<const ObjectInitializationData&>(record);
        names_.learn(object);
        this->object(object);
        break;
    }
    case kCoordinateType:
        coordinate(static_cast<const CoordinateData&>(record));
        break;
    default:
        break;
    }
}

}  // namespace wenlox::tools
