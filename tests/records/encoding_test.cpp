// The encoders against the wire layout, byte for byte.
#include <gtest/gtest.h>

#include <climits>

#include "RecordFixtures.h"

namespace {

TEST(CoordinateEncoding, ExampleRecordMatchesTheLayoutByteForByte) {
    CoordinateData record = exampleCoordinate();
    EXPECT_EQ(bytesOf(record.serialize(), 40), exampleCoordinateMessage());
}

TEST(SimulationEncoding, HeaderNameAndZeroTail) {
    SimInitializationData record = exampleSimulation();
    std::vector<unsigned char> expected = {0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01,
                                           0x02, 0x03, 0x04, 'd',  'e',  'm',  'o'};
    expected.resize(60, 0x00);
    EXPECT_EQ(bytesOf(record.serialize(), 60), expected);
}

TEST(ObjectEncoding, FieldsAtTheirOffsets) {
    ObjectInitializationData record = exampleObject();
    const unsigned char* message = record.serialize();
    EXPECT_EQ(message[0], 0x02);
    EXPECT_EQ(message[1], 7);
    EXPECT_EQ(bytesOf(message + 2, 4), (std::vector<unsigned char>{0xfe, 0xff, 0xff, 0xff}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message + 6)), "meshes/arm.obj");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message + 87)), "arm");
    // 1.5f is 3f c0 00 00, 13.5f (element 8) is 41 58 00 00.
    EXPECT_EQ(bytesOf(message + 108, 4), (std::vector<unsigned char>{0x3f, 0xc0, 0x00, 0x00}));
    EXPECT_EQ(bytesOf(message + 140, 4), (std::vector<unsigned char>{0x41, 0x58, 0x00, 0x00}));
    EXPECT_EQ(message[144], 0xff) << "no parent";
    EXPECT_EQ(message[145], 10);
}

struct TimeCase {
    int32_t time;
    std::vector<unsigned char> bytes;
};

class TimeEncoding : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeEncoding, LittleEndianInEveryMessage) {
    const TimeCase& c = GetParam();
    CoordinateData coordinate;
    coordinate.time = c.time;
    EXPECT_EQ(bytesOf(coordinate.serialize() + 1, 4), c.bytes);
    SimInitializationData simulation;
    simulation.time = c.time;
    simulation.duration = c.time;
    const unsigned char* message = simulation.serialize();
    EXPECT_EQ(bytesOf(message + 2, 4), c.bytes);
    EXPECT_EQ(bytesOf(message + 6, 4), c.bytes);
    ObjectInitializationData object;
    object.time = c.time;
    EXPECT_EQ(bytesOf(object.serialize() + 2, 4), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Values, TimeEncoding,
                         ::testing::Values(TimeCase{1000, {0xe8, 0x03, 0x00, 0x00}},
                                           TimeCase{-1, {0xff, 0xff, 0xff, 0xff}},
                                           TimeCase{0x04030201, {0x01, 0x02, 0x03, 0x04}},
                                           TimeCase{INT_MIN, {0x00, 0x00, 0x00, 0x80}}));

struct FloatCase {
    uint32_t bits;
    std::vector<unsigned char> bytes;
};

class FloatWriting : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatWriting, BigEndianPattern) {
    unsigned char out[4] = {0xaa, 0xaa, 0xaa, 0xaa};
    SimData::writeFloat(floatWithBits(GetParam().bits), out);
    EXPECT_EQ(bytesOf(out, 4), GetParam().bytes);
    float back;
    SimData::readFloat(&back, out);
    EXPECT_EQ(bitsOf(back), GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(Patterns, FloatWriting,
                         ::testing::Values(FloatCase{0x3f800000u, {0x3f, 0x80, 0x00, 0x00}},
                                           FloatCase{0x40490fdbu, {0x40, 0x49, 0x0f, 0xdb}},
                                           FloatCase{0x80000000u, {0x80, 0x00, 0x00, 0x00}},
                                           FloatCase{0x7fa01234u, {0x7f, 0xa0, 0x12, 0x34}},
                                           FloatCase{0x00000001u, {0x00, 0x00, 0x00, 0x01}}));

TEST(FillBytes, StayZeroWithNamesAtWidthMinusOne) {
    ObjectInitializationData object;
    memset(object.meshName, 'm', 79);
    memset(object.objectName, 'o', 19);
    const unsigned char* message = object.serialize();
    EXPECT_EQ(message[84], 'm');
    EXPECT_EQ(message[85], 0) << "the name's own terminator";
    EXPECT_EQ(message[86], 0) << "fill after the mesh name";
    EXPECT_EQ(message[105], 'o');
    EXPECT_EQ(message[106], 0) << "the name's own terminator";
    EXPECT_EQ(message[107], 0) << "fill after the object name";
    for (int i = 146; i < 156; ++i) EXPECT_EQ(message[i], 0) << "offset " << i;

    SimInitializationData simulation;
    memset(simulation.simulationName, 's', 39);
    const unsigned char* simMessage = simulation.serialize();
    EXPECT_EQ(simMessage[48], 's');
    for (int i = 49; i < 60; ++i) EXPECT_EQ(simMessage[i], 0) << "offset " << i;

    CoordinateData coordinate = exampleCoordinate();
    const unsigned char* coordMessage = coordinate.serialize();
    for (int i = 33; i < 40; ++i) EXPECT_EQ(coordMessage[i], 0) << "offset " << i;
}

TEST(MessageBuffer, OneBufferPerClassHoldingTheLatestMessage) {
    CoordinateData first = exampleCoordinate();
    CoordinateData second = exampleCoordinate();
    second.time = 1000;
    second.objectIndex = 9;
    unsigned char* a = first.serialize();
    unsigned char* b = second.serialize();
    EXPECT_EQ(a, b);
    std::vector<unsigned char> expected = exampleCoordinateMessage();
    expected[1] = 0xe8;
    expected[2] = 0x03;
    expected[5] = 9;
    EXPECT_EQ(bytesOf(b, 40), expected);

    SimInitializationData simulation;
    ObjectInitializationData object;
    EXPECT_NE(static_cast<void*>(simulation.serialize()), static_cast<void*>(a));
    EXPECT_NE(static_cast<void*>(object.serialize()), static_cast<void*>(a));
}

TEST(MessageBuffer, EncodingLeavesTheRecordUnchanged) {
    ObjectInitializationData object = exampleObject();
    ObjectInitializationData before = object;
    object.serialize();
    EXPECT_EQ(object.time, before.time);
    EXPECT_EQ(object.objectIndex, before.objectIndex);
    EXPECT_EQ(object.parentIndex, before.parentIndex);
    EXPECT_STREQ(object.meshName, before.meshName);
    EXPECT_STREQ(object.objectName, before.objectName);
    EXPECT_EQ(0, memcmp(object.geometry, before.geometry, sizeof object.geometry));
    EXPECT_EQ(object.updateRate, before.updateRate);
}

TEST(Construction, DefaultsAreZeroWithTheClassCode) {
    SimInitializationData simulation;
    ObjectInitializationData object;
    CoordinateData coordinate;
    EXPECT_EQ(simulation.getType(), 1);
    EXPECT_EQ(object.getType(), 2);
    EXPECT_EQ(coordinate.getType(), 3);
    EXPECT_EQ(simulation.time, 0);
    EXPECT_EQ(object.parentIndex, 0);
    for (char c : object.meshName) EXPECT_EQ(c, 0);
    for (float v : coordinate.values) EXPECT_EQ(bitsOf(v), 0u);
}

TEST(Construction, CopyTakesTextUpToTheTerminatorAndZeroesTheRest) {
    ObjectInitializationData source = exampleObject();
    source.objectName[5] = 'x';                            // a byte behind the terminator
    memset(source.meshName, 'm', sizeof source.meshName);  // no terminator at all
    ObjectInitializationData copy(source);
    EXPECT_STREQ(copy.objectName, "arm");
    for (int i = 3; i < 20; ++i) EXPECT_EQ(copy.objectName[i], 0) << "byte " << i;
    EXPECT_EQ(0, memcmp(copy.meshName, source.meshName, sizeof copy.meshName));
    EXPECT_EQ(copy.time, source.time);
    EXPECT_EQ(copy.getType(), 2);
}

}  // namespace
