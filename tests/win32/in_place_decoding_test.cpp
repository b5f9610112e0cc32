// On the 32-bit Windows build a received stream is decoded over itself: each
// record image is exactly its message, so decoding one message neither stops
// short nor reaches into the next, and the record there is a live object.
#include <gtest/gtest.h>

#include <vector>

#include "tests/records/RecordFixtures.h"

namespace {

TEST(InPlaceDecoding, IsTheDecodingOfThisBuild) {
    EXPECT_EQ(WENLOX_RECORDS_DECODE_IN_PLACE, 1);
    EXPECT_EQ(sizeof(SimInitializationData), 60u);
    EXPECT_EQ(sizeof(ObjectInitializationData), 156u);
    EXPECT_EQ(sizeof(CoordinateData), 40u);
    EXPECT_LE(alignof(RecordStorage), 4u) << "messages start at multiples of 4 only";
}

#if WENLOX_RECORDS_DECODE_IN_PLACE

// The three messages back to back, as the receiver holds them, then a guard.
struct Stream {
    static const size_t kGuard = 16;
    std::vector<unsigned char> simulation, object, coordinate;
    alignas(4) unsigned char bytes[60 + 156 + 40 + kGuard];

    Stream() {
        SimInitializationData s = exampleSimulation();
        ObjectInitializationData o = exampleObject();
        simulation = bytesOf(s.serialize(), 60);
        object = bytesOf(o.serialize(), 156);
        coordinate = exampleCoordinateMessage();
        memcpy(bytes, simulation.data(), 60);
        memcpy(bytes + 60, object.data(), 156);
        memcpy(bytes + 216, coordinate.data(), 40);
        memset(bytes + 256, 0x5a, kGuard);
    }
    std::vector<unsigned char> from(size_t offset) const {
        return std::vector<unsigned char>(bytes + offset, bytes + sizeof bytes);
    }
};

TEST(InPlaceDecoding, EachMessageBecomesALiveRecordAndLeavesTheRestAlone) {
    Stream stream;
    const size_t offsets[] = {0, 60, 216};
    const std::vector<unsigned char>* messages[] = {&stream.simulation, &stream.object,
                                                    &stream.coordinate};
    for (int i = 0; i < 3; ++i) {
        std::vector<unsigned char> earlier =
            std::vector<unsigned char>(stream.bytes, stream.bytes + offsets[i]);
        std::vector<unsigned char> rest = stream.from(offsets[i] + messages[i]->size());
        SimData::deserialize(stream.bytes + offsets[i]);
        EXPECT_EQ(std::vector<unsigned char>(stream.bytes, stream.bytes + offsets[i]), earlier)
            << "message " << i << " changed the records before it";
        EXPECT_EQ(stream.from(offsets[i] + messages[i]->size()), rest)
            << "message " << i << " reached into what follows it";
    }
    for (int i = 0; i < 3; ++i) {
        SimData* record = reinterpret_cast<SimData*>(stream.bytes + offsets[i]);
        EXPECT_EQ(record->getType(), i + 1);
        // A virtual call reaches the class's own encoder, which gives back the message.
        EXPECT_EQ(bytesOf(record->serialize(), static_cast<int>(messages[i]->size())), *messages[i])
            << "record " << i;
    }
    const CoordinateData& coordinate = *reinterpret_cast<CoordinateData*>(stream.bytes + 216);
    EXPECT_EQ(coordinate.time, 500);
    EXPECT_EQ(coordinate.values[0], 1.0f);
    EXPECT_EQ(coordinate.values[3], 0.5f);
}

#endif

}  // namespace
