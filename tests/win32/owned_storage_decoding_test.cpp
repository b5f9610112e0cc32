// On the 64-bit Windows build (LLP64: 64-bit pointers and SOCKET, 32-bit long) a record's
// image is longer than its message, as on 64-bit Linux, so a received message is never
// decoded over itself: the decoder builds the record in storage of the caller's.
#include <gtest/gtest.h>

#include <vector>

#include "net/platform/Sockets.h"
#include "tests/records/RecordFixtures.h"

namespace {

TEST(OwnedStorageDecoding, IsTheDecodingOfThisBuild) {
    EXPECT_EQ(WENLOX_RECORDS_DECODE_IN_PLACE, 0);
    EXPECT_EQ(sizeof(void*), 8u);
    EXPECT_EQ(sizeof(SOCKET), 8u) << "a SOCKET is as wide as a pointer";
    EXPECT_EQ(sizeof(long), 4u) << "long stays 32 bits: it holds no size, pointer or SOCKET";
    EXPECT_GT(sizeof(SimInitializationData), 60u);
    EXPECT_GT(sizeof(ObjectInitializationData), 156u);
    EXPECT_GT(sizeof(CoordinateData), 40u);
}

// The three messages back to back, as the receiver holds them: each decodes into storage
// of its own, and the received bytes stay as they came.
TEST(OwnedStorageDecoding, EachMessageBecomesARecordInItsStorageAndTheBytesStay) {
    SimInitializationData simulation = exampleSimulation();
    ObjectInitializationData object = exampleObject();
    std::vector<unsigned char> messages[3] = {bytesOf(simulation.serialize(), 60),
                                              bytesOf(object.serialize(), 156),
                                              exampleCoordinateMessage()};
    std::vector<unsigned char> stream;
    for (int i = 0; i < 3; ++i) stream.insert(stream.end(), messages[i].begin(), messages[i].end());
    const std::vector<unsigned char> received = stream;

    RecordStorage storage[3];
    size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
        SimData* record = SimData::deserialize(stream.data() + offset, &storage[i]);
        ASSERT_NE(record, nullptr) << "message " << i;
        EXPECT_EQ(static_cast<void*>(record), static_cast<void*>(&storage[i]));
        EXPECT_EQ(record->getType(), i + 1);
        EXPECT_EQ(bytesOf(record->serialize(), static_cast<int>(messages[i].size())), messages[i])
            << "record " << i;
        offset += messages[i].size();
    }
    EXPECT_EQ(stream, received) << "decoding changed the received bytes";
}

}  // namespace
