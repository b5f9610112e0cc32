// The decoder: values back in their places, unknown types ignored, neighbours untouched.
#include <gtest/gtest.h>

#include <climits>

#include "RecordFixtures.h"
#include "net/NetworkException.h"

namespace {

// Decodes a copy of `message` into separate storage and returns the record.
struct Decoded {
    RecordStorage storage;
    SimData* record = nullptr;
    explicit Decoded(const std::vector<unsigned char>& message) {
        record = SimData::deserialize(message.data(), &storage);
    }
};

TEST(Decoding, ExampleCoordinateMessagePutsValuesBackInOrder) {
    Decoded decoded(exampleCoordinateMessage());
    ASSERT_NE(decoded.record, nullptr);
    ASSERT_EQ(decoded.record->getType(), 3);
    const CoordinateData& record = *static_cast<CoordinateData*>(decoded.record);
    EXPECT_EQ(record.time, 500);
    EXPECT_EQ(record.objectIndex, 2);
    EXPECT_EQ(record.attributes[0], 1);
    EXPECT_EQ(record.attributes[1], 0);
    EXPECT_EQ(record.attributes[2], 3);
    const float expected[6] = {1.0f, 2.0f, 3.0f, 0.5f, 0.25f, -1.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(record.values[i], expected[i]) << "element " << i;
}

struct TimeCase {
    std::vector<unsigned char> bytes;
    int32_t time;
};

class TimeDecoding : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeDecoding, TwosComplementLittleEndian) {
    std::vector<unsigned char> message = exampleCoordinateMessage();
    std::copy(GetParam().bytes.begin(), GetParam().bytes.end(), message.begin() + 1);
    Decoded decoded(message);
    ASSERT_NE(decoded.record, nullptr);
    EXPECT_EQ(decoded.record->time, GetParam().time);
}

INSTANTIATE_TEST_SUITE_P(Values, TimeDecoding,
                         ::testing::Values(TimeCase{{0xff, 0xff, 0xff, 0xff}, -1},
                                           TimeCase{{0x00, 0x00, 0x00, 0x80}, INT_MIN},
                                           TimeCase{{0xe8, 0x03, 0x00, 0x00}, 1000}));

// Floats whose bits must survive exactly: signed zero, a NaN payload, a denormal.
const uint32_t kAwkwardFloats[] = {0x80000000u, 0x7fc01234u, 0x7fa00001u, 0x00000001u, 0x40490fdbu,
                                   0xff800000u, 0x7f7fffffu, 0x00800000u, 0xbf800000u};

TEST(RoundTrip, CoordinateKeepsEveryFieldAndFloatBits) {
    CoordinateData original = exampleCoordinate();
    original.time = INT_MIN + 7;
    for (int i = 0; i < 6; ++i) original.values[i] = floatWithBits(kAwkwardFloats[i]);
    Decoded decoded(bytesOf(original.serialize(), 40));
    ASSERT_NE(decoded.record, nullptr);
    const CoordinateData& back = *static_cast<CoordinateData*>(decoded.record);
    EXPECT_EQ(back.getType(), 3);
    EXPECT_EQ(back.time, original.time);
    EXPECT_EQ(back.objectIndex, original.objectIndex);
    EXPECT_EQ(0, memcmp(back.attributes, original.attributes, 3));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bitsOf(back.values[i]), kAwkwardFloats[i]) << i;
}

TEST(RoundTrip, ObjectKeepsEveryFieldAndFloatBits) {
    ObjectInitializationData original = exampleObject();
    for (int i = 0; i < 9; ++i) original.geometry[i] = floatWithBits(kAwkwardFloats[i]);
    memset(original.meshName, 'm', 79);
    Decoded decoded(bytesOf(original.serialize(), 156));
    ASSERT_NE(decoded.record, nullptr);
    const ObjectInitializationData& back = *static_cast<ObjectInitializationData*>(decoded.record);
    EXPECT_EQ(back.getType(), 2);
    EXPECT_EQ(back.time, original.time);
    EXPECT_EQ(back.objectIndex, original.objectIndex);
    EXPECT_EQ(back.parentIndex, original.parentIndex);
    EXPECT_EQ(back.updateRate, original.updateRate);
    EXPECT_EQ(std::string(back.meshName, 79), std::string(original.meshName, 79));
    EXPECT_STREQ(back.objectName, original.objectName);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(bitsOf(back.geometry[i]), kAwkwardFloats[i]) << i;
}

TEST(RoundTrip, SimulationKeepsEveryField) {
    SimInitializationData original = exampleSimulation();
    original.time = 123456;
    Decoded decoded(bytesOf(original.serialize(), 60));
    ASSERT_NE(decoded.record, nullptr);
    const SimInitializationData& back = *static_cast<SimInitializationData*>(decoded.record);
    EXPECT_EQ(back.getType(), 1);
    EXPECT_EQ(back.time, 123456);
    EXPECT_EQ(back.duration, original.duration);
    EXPECT_EQ(back.objectCount, 3);
    EXPECT_STREQ(back.simulationName, "demo");
}

TEST(RoundTrip, DecodedRecordIsLiveAndReEncodesToItsOwnMessage) {
    std::vector<std::vector<unsigned char>> messages = {
        bytesOf(exampleSimulation().serialize(), 60), bytesOf(exampleObject().serialize(), 156),
        exampleCoordinateMessage()};
    for (const std::vector<unsigned char>& message : messages) {
        Decoded decoded(message);
        ASSERT_NE(decoded.record, nullptr);
        EXPECT_EQ(decoded.record->getType(), message[0]);
        int length = wire::messageLength(decoded.record->getType());
        EXPECT_EQ(bytesOf(decoded.record->serialize(), length), message);
    }
}

TEST(Decoding, NonZeroFillDecodesLikeZeroFill) {
    struct Fill {
        std::vector<unsigned char> message;
        std::vector<int> offsets;
    };
    std::vector<int> objectFill = {86, 107};
    for (int i = 146; i < 156; ++i) objectFill.push_back(i);
    std::vector<int> simulationFill, coordinateFill;
    for (int i = 50; i < 60; ++i) simulationFill.push_back(i);
    for (int i = 33; i < 40; ++i) coordinateFill.push_back(i);
    std::vector<Fill> cases = {{bytesOf(exampleSimulation().serialize(), 60), simulationFill},
                               {bytesOf(exampleObject().serialize(), 156), objectFill},
                               {exampleCoordinateMessage(), coordinateFill}};
    for (const Fill& c : cases) {
        std::vector<unsigned char> dirty = c.message;
        for (int offset : c.offsets) dirty[offset] = 0xa5;
        Decoded clean(c.message), noisy(dirty);
        ASSERT_NE(noisy.record, nullptr);
        int length = wire::messageLength(c.message[0]);
        EXPECT_EQ(bytesOf(noisy.record->serialize(), length), c.message);
    }
}

TEST(Decoding, UnknownTypeByteChangesNothing) {
    for (int code = 0; code < 256; ++code) {
        if (code >= 1 && code <= 3) continue;
        std::vector<unsigned char> message(156, 0x5a);
        message[0] = static_cast<unsigned char>(code);
        std::vector<unsigned char> before = message;
        RecordStorage storage;
        memset(&storage, 0xc3, sizeof storage);
        EXPECT_EQ(SimData::deserialize(message.data(), &storage), nullptr) << "code " << code;
        EXPECT_EQ(message, before) << "code " << code;
        const unsigned char* raw = reinterpret_cast<const unsigned char*>(&storage);
        for (size_t i = 0; i < sizeof storage; ++i) ASSERT_EQ(raw[i], 0xc3) << "code " << code;
    }
}

TEST(Decoding, TextWithoutTerminatorIsKeptToTheFieldsEnd) {
    ObjectInitializationData original;
    std::vector<unsigned char> message = bytesOf(original.serialize(), 156);
    memset(&message[87], 'n', 20);
    Decoded decoded(message);
    const ObjectInitializationData& back = *static_cast<ObjectInitializationData*>(decoded.record);
    EXPECT_EQ(std::string(back.objectName, 20), std::string(20, 'n'));
}

TEST(Decoding, SecondMessageOfABufferLeavesTheFirstRecordIntact) {
    // 60 + 40 bytes back to back, the way the receiver holds them.
    alignas(8) unsigned char buffer[100 + sizeof(RecordStorage)] = {};
    SimInitializationData simulation = exampleSimulation();
    memcpy(buffer, simulation.serialize(), 60);
    std::vector<unsigned char> coordinate = exampleCoordinateMessage();
    memcpy(buffer + 60, coordinate.data(), 40);
    memset(buffer + 100, 0x77, sizeof buffer - 100);

#if WENLOX_RECORDS_DECODE_IN_PLACE
    SimData::deserialize(buffer);
    std::vector<unsigned char> firstImage = bytesOf(buffer, 60);
    SimData::deserialize(buffer + 60);
    EXPECT_EQ(bytesOf(buffer, 60), firstImage);
    for (size_t i = 100; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x77) << "offset " << i;
    SimData* first = reinterpret_cast<SimData*>(buffer);
    SimData* second = reinterpret_cast<SimData*>(buffer + 60);
#else
    RecordStorage firstStorage, secondStorage;
    std::vector<unsigned char> before = bytesOf(buffer, sizeof buffer);
    SimData* first = SimData::deserialize(buffer, &firstStorage);
    SimData* second = SimData::deserialize(buffer + 60, &secondStorage);
    EXPECT_EQ(bytesOf(buffer, sizeof buffer), before) << "storage decoding reads only";
#endif
    EXPECT_EQ(first->getType(), 1);
    EXPECT_STREQ(static_cast<SimInitializationData*>(first)->simulationName, "demo");
    EXPECT_EQ(second->getType(), 3);
    EXPECT_EQ(second->time, 500);
}

TEST(Exception, CarriesItsTextAndNotThroughWhat) {
    NetworkException* exception =
        new NetworkException("Could not allocate memory for temp CoordinateData.");
    EXPECT_STREQ(exception->getMessage(), "Could not allocate memory for temp CoordinateData.");
    EXPECT_STRNE(exception->what(), exception->getMessage());
    delete exception;
}

}  // namespace
