#include "SimData.h"

#include <string.h>
#include <new>

#include "../net/NetworkException.h"
#include "Records.h"

void SimData::writeFloat(float value, unsigned char* destination) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    wire::putUint32BE(destination, bits);
}

void SimData::readFloat(float* destination, const unsigned char* source) {
    uint32_t bits = wire::getUint32BE(source);
    memcpy(destination, &bits, sizeof bits);
}

namespace {

// Steps 2 to 5 of decoding: the record is assembled in a heap temporary and put
// into the storage only when complete, because the storage may be the message
// itself and building there field by field would overwrite bytes still unread.
template <class Record>
SimData* decodeVia(const unsigned char* message, void* storage, const char* allocationFailure) {
    Record* temporary = new (std::nothrow) Record();
    if (temporary == 0) throw new NetworkException(allocationFailure);
    temporary->decodeFrom(message);
    Record* decoded = new (storage) Record(*temporary);
    delete temporary;
    return decoded;
}

}  // namespace

SimData* SimData::deserialize(const unsigned char* message, void* storage) {
    switch (message[0]) {
    case kSimInitializationType:
        return decodeVia<SimInitializationData>(
            message, storage, "Could not allocate memory for temp SimInitializationData.");
    case kObjectInitializationType:
        return decodeVia<ObjectInitializationData>(
            message, storage, "Could not allocate memory for temp ObjectInitializationData.");
    case kCoordinateType:
        return decodeVia<CoordinateData>(message, storage,
                                         "Could not allocate memory for temp CoordinateData.");
    default:
        return 0;
    }
}

#if WENLOX_RECORDS_DECODE_IN_PLACE
static_assert(sizeof(SimInitializationData) == wire::sim_initialization::kLength,
              "a simulation record's image must be exactly its message");
static_assert(sizeof(ObjectInitializationData) == wire::object_initialization::kLength,
              "an object record's image must be exactly its message");
static_assert(sizeof(CoordinateData) == wire::coordinate::kLength,
              "a coordinate record's image must be exactly its message");
static_assert(sizeof(RecordStorage) == wire::kLongestMessage, "storage fits the longest message");

void SimData::deserialize(unsigned char* message) { deserialize(message, message); }
#endif
