// A record kept beyond the receive loop's call (which hands it out in its own storage):
// a copy of whichever class, in storage of its own, for an outlet's queue.
#ifndef WENLOX_TOOLS_COMMON_RECORDCOPY_H
#define WENLOX_TOOLS_COMMON_RECORDCOPY_H

#include <new>

#include "records/Records.h"

namespace wenlox::tools {

class RecordCopy {
public:
    explicit RecordCopy(const SimData& record) { copyFrom(record); }
    RecordCopy(const RecordCopy& other) { copyFrom(other.record()); }
    RecordCopy& operator=(const RecordCopy& other) {
        if (this != &other) {
            destroy();
            copyFrom(other.record());
        }
        return *this;
    }
    ~RecordCopy() { destroy(); }

    const SimData& record() const { return *record_; }

private:
    void copyFrom(const SimData& record) {
        switch (record.getType()) {
        case kSimInitializationType:
            record_ = new (&storage_)
                SimInitializationData(static_cast<const SimInitializationData&>(record));
            break;
        case kObjectInitializationType:
            record_ = new (&storage_)
                ObjectInitializationData(static_cast<const ObjectInitializationData&>(record));
            break;
        default:
            record_ = new (&storage_) CoordinateData(static_cast<const CoordinateData&>(record));
            break;
        }
    }
    void destroy() {
        switch (record_->getType()) {
        case kSimInitializationType:
            static_cast<SimInitializationData*>(record_)->~SimInitializationData();
            break;
        case kObjectInitializationType:
            static_cast<ObjectInitializationData*>(record_)->~ObjectInitializationData();
            break;
        default:
            static_cast<CoordinateData*>(record_)->~CoordinateData();
            break;
        }
    }

    RecordStorage storage_;
    SimData* record_ = nullptr;
};

}  // namespace wenlox::tools

#endif
