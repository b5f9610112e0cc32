// What the blocks put on the stream and print, from the start of a simulation
// to its end, against a receiving connection on loopback.
#include <gmock/gmock.h>

#include "BlockHarness.h"

namespace block_test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

std::string connectedLine(int port) {
    return "Connecting to 127.0.0.1:" + std::to_string(port) + "... succeeded\n";
}

const char* const kWarning =
    "Warning: Connection to visualization computer failed.\n"
    "Check if the IP address is correct, and whether the visualization\n"
    "computer has Orrelin running, and is waiting for data.\n";

std::vector<CoordinateData> coordinatesOf(const std::vector<Bytes>& messages) {
    std::vector<CoordinateData> records;
    for (const Bytes& message : messages)
        if (message[0] == kCoordinateType) records.push_back(decoded<CoordinateData>(message));
    return records;
}

std::vector<ObjectInitializationData> objectsOf(const std::vector<Bytes>& messages) {
    std::vector<ObjectInitializationData> records;
    for (const Bytes& message : messages)
        if (message[0] == kObjectInitializationType)
            records.push_back(decoded<ObjectInitializationData>(message));
    return records;
}

Block describedBlock(const std::string& name, std::vector<double> inputs) {
    Block block = blockAt(name, 0);
    setParameter(block, "MeshName", ArrayValue::string("meshes/" + name + ".obj"));
    setParameter(block, "SimulationName", ArrayValue::string("three boxes"));
    setParameter(block, "ObjectValues3", ArrayValue::numbers({1, 2, 3}));
    setParameter(block, "ObjectValues6", ArrayValue::numbers({4, 5, 6, 7, 8, 9}));
    block.inputs = constantInputs(inputs);
    return block;
}

TEST(Stream, SimulationThenObjectsThenOneCoordinateRecordPerBlockAndHit) {
    Model model;
    model.stopTime = 0.3;
    model.blocks = {describedBlock("a", {1, 2, 3, 4, 5, 6, 7, 8, 9}),
                    describedBlock("b", {0.1, -2, 0, 0, 0, 1e10, 2.9, -1, 256}),
                    describedBlock("c", {0, 0, 0, 0, 0, 0, 0, 0, 0})};
    setParameter(model.blocks[1], "ParentName", ArrayValue::string("a"));
    Receiver receiver;
    for (Block& block : model.blocks)
        setParameter(block, "Port", ArrayValue::number(receiver.port()));

    Outcome outcome = runCaptured(model);
    ASSERT_TRUE(outcome.result.ok) << outcome.result.error;
    EXPECT_EQ(connectedLine(receiver.port()), outcome.window);

    std::vector<Bytes> expected;
    SimInitializationData simulation;
    strcpy(simulation.simulationName, "three boxes");
    simulation.duration = 0;
    simulation.objectCount = 3;
    expected.push_back(encoded(simulation));
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        ObjectInitializationData object;
        object.objectIndex = static_cast<uint8_t>(i);
        object.parentIndex = i == 1 ? 0 : 255;
        strcpy(object.meshName, ("meshes/" + std::string(names[i]) + ".obj").c_str());
        strcpy(object.objectName, names[i]);
        for (int g = 0; g < 9; ++g) object.geometry[g] = static_cast<float>(g + 1);
        object.updateRate = 10;
        expected.push_back(encoded(object));
    }
    for (int hit = 0; hit < 4; ++hit) {
        const int32_t times[] = {0, 100, 200, 300};
        for (int i = 0; i < 3; ++i) {
            CoordinateData coordinates;
            coordinates.time = times[hit];
            coordinates.objectIndex = static_cast<uint8_t>(i);
            const double values[3][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9},
                                         {0.1, -2, 0, 0, 0, 1e10, 2.9, -1, 256},
                                         {0, 0, 0, 0, 0, 0, 0, 0, 0}};
            for (int v = 0; v < 6; ++v) coordinates.values[v] = static_cast<float>(values[i][v]);
            const uint8_t attributes[3][3] = {{7, 8, 9}, {2, 255, 0}, {0, 0, 0}};
            memcpy(coordinates.attributes, attributes[i], 3);
            expected.push_back(encoded(coordinates));
        }
    }
    std::vector<Bytes> messages = messagesOf(receiver.bytesAfterClose());
    ASSERT_EQ(expected.size(), messages.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], messages[i]) << "message " << i;

    for (const BlockReport& report : outcome.result.blocks) {
        EXPECT_EQ(4u, report.hits);
        ASSERT_EQ(1u, report.lastOutput.size());
        EXPECT_DOUBLE_EQ(0.3, report.lastOutput[0]) << "the time of the last hit";
    }
}

TEST(Stream, EachRunConnectsAfreshAndClosesAtTheEnd) {
    Model model;
    model.stopTime = 0;
    model.blocks = {blockAt("a", 0), blockAt("b", 0)};
    for (int run = 0; run < 3; ++run) {
        Streamed streamed = stream(model);
        ASSERT_TRUE(streamed.outcome.result.ok) << streamed.outcome.result.error;
        ASSERT_EQ(5u, streamed.messages.size()) << "run " << run;
        EXPECT_EQ(kSimInitializationType, streamed.messages[0][0]);
    }
}

TEST(Stream, FailedConnectWarnsAndEverySendFailsUntilTheStopTime) {
    Model model;
    model.stopTime = 0.2;
    int port = closedPort();
    model.blocks = {blockAt("a", port), blockAt("b", port)};

    testing::internal::CaptureStdout();
    Outcome outcome = runCaptured(model);
    std::string transport = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(outcome.result.ok) << outcome.result.error;
    EXPECT_DOUBLE_EQ(0.2, outcome.result.lastTime);
    EXPECT_EQ("Connecting to 127.0.0.1:" + std::to_string(port) + "... failed\n" + kWarning,
              outcome.window);
    // The second block's object record, then both blocks at each of three hits.
    std::string failedSends;
    for (int i = 0; i < 1 + 2 * 3; ++i) failedSends += "error in sending data (10038)\n";
    EXPECT_EQ("error in connect in connect to server (10061)\n" + failedSends, transport);
    for (const BlockReport& report : outcome.result.blocks) EXPECT_EQ(3u, report.hits);
}

// Only the first block reads HostAddress, so only its address must be text.
TEST(Stream, AHostAddressThatIsNoTextStopsTheFirstBlockOnly) {
    Model model;
    model.stopTime = 0;
    model.blocks = {blockAt("a", 0), blockAt("b", 0)};
    setParameter(model.blocks[1], "HostAddress", ArrayValue::number(127));
    Streamed later = stream(model);
    ASSERT_TRUE(later.outcome.result.ok) << later.outcome.result.error;
    EXPECT_EQ(5u, later.messages.size());  // simulation, two objects, a hit of each

    setParameter(model.blocks[0], "HostAddress", ArrayValue::number(127));
    Outcome first = runCaptured(model);
    EXPECT_FALSE(first.result.ok);
    EXPECT_EQ("block 0 (a): Host address must be a string", first.result.error);
    EXPECT_EQ("", first.window);  // no connection tried
    EXPECT_TRUE(first.result.blocks[0].terminated);
}

TEST(Stream, AnInputWidthOfEightIsReportedAndTheStartStillSends) {
    Model model;
    model.stopTime = 1;
    model.blocks = {blockAt("a", 0)};
    model.blocks[0].inputs = constantInputs({1, 2, 3, 4, 5, 6, 7, 8});
    Receiver receiver;
    setParameter(model.blocks[0], "Port", ArrayValue::number(receiver.port()));

    Outcome outcome = runCaptured(model);
    EXPECT_FALSE(outcome.result.ok);
    EXPECT_THAT(outcome.result.error,
                EndsWith("Incorrect number of inputs. Correct number of input is 9"));
    EXPECT_EQ(
        "Incorrect number of inputs.\nCurrent number of inputs: 8\nCorrect number of inputs: "
        "9\n" +
            connectedLine(receiver.port()),
        outcome.window);
    std::vector<Bytes> messages = messagesOf(receiver.bytesAfterClose());
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(kSimInitializationType, messages[0][0]);
    EXPECT_EQ(kObjectInitializationType, messages[1][0]);
    EXPECT_EQ(0u, outcome.result.blocks[0].hits);
}

struct ParentCase {
    int searcher;
    const char* parentName;
    uint8_t expected;
};

TEST(Stream, ParentIsTheLowestRegisteredBlockOfThatName) {
    const char* names[] = {"base", "arm", "Tool", "hand", "arm"};
    const ParentCase cases[] = {
        {0, "nobody", 255}, {0, "arm", 1}, {2, "Tool", 2}, {3, "tool", 255},
        {0, "hand", 3},     {4, "arm", 1}, {1, "", 255},
    };
    Model model;
    model.stopTime = 0;
    for (const char* name : names) model.blocks.push_back(blockAt(name, 0));
    for (const ParentCase& c : cases) {
        SCOPED_TRACE(std::string(names[c.searcher]) + " looks for " + c.parentName);
        Model searching = model;
        setParameter(searching.blocks[c.searcher], "ParentName", ArrayValue::string(c.parentName));
        std::vector<ObjectInitializationData> objects = objectsOf(stream(searching).messages);
        ASSERT_EQ(5u, objects.size());
        EXPECT_EQ(c.searcher, objects[c.searcher].objectIndex);
        EXPECT_EQ(c.expected, objects[c.searcher].parentIndex);
    }
}

struct RateCase {
    double period;
    double staticObject;
    double stopTime;
    uint8_t expectedRate;
    int32_t expectedDuration;
};

TEST(Stream, UpdateRateAndDurationFollowPeriodAndStopTime) {
    const RateCase cases[] = {
        {0.1, 0, 1, 10, 1000},  {0.3, 0, 1.5, 3, 1000}, {1.0 / 255.0, 0, 0.5, 255, 0},
        {2, 0, 1, 0, 1000},     {0.1, 1, 10, 0, 10000}, {0.5, 2, 1, 2, 1000},
        {0.5, 0.5, 1, 2, 1000}, {0.1, 1, 0, 1, 0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE("period " + std::to_string(c.period) + ", static " +
                     std::to_string(c.staticObject) + ", stop " + std::to_string(c.stopTime));
        Model model;
        model.stopTime = c.stopTime;
        model.blocks = {blockAt("a", 0)};
        setParameter(model.blocks[0], "SamplePeriod", ArrayValue::number(c.period));
        setParameter(model.blocks[0], "StaticObject", ArrayValue::number(c.staticObject));
        Streamed streamed = stream(model);
        ASSERT_TRUE(streamed.outcome.result.ok) << streamed.outcome.result.error;
        ASSERT_GE(streamed.messages.size(), 2u);
        EXPECT_EQ(c.expectedDuration,
                  decoded<SimInitializationData>(streamed.messages[0]).duration);
        EXPECT_EQ(c.expectedRate,
                  decoded<ObjectInitializationData>(streamed.messages[1]).updateRate);
    }
}

TEST(Stream, AnInfiniteStopTimeGivesNoDurationAndRunsUntilInterrupted) {
    Model model;
    model.stopTime = kInfinity;
    model.blocks = {blockAt("a", 0), blockAt("still", 0)};
    setParameter(model.blocks[1], "StaticObject", ArrayValue::number(1));
    Receiver receiver;
    for (Block& block : model.blocks)
        setParameter(block, "Port", ArrayValue::number(receiver.port()));
    clearInterrupt();
    std::thread interrupter([&] {
        // Simulation, two objects and a few coordinate records, then stop.
        receiver.waitForBytes(60 + 2 * 156 + 5 * 40, std::chrono::seconds(10));
        requestInterrupt();
    });
    Outcome outcome = runCaptured(model);
    interrupter.join();
    clearInterrupt();
    EXPECT_TRUE(outcome.result.interrupted);
    std::vector<Bytes> messages = messagesOf(receiver.bytesAfterClose());
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(0, decoded<SimInitializationData>(messages[0]).duration);
    std::vector<ObjectInitializationData> objects = objectsOf(messages);
    ASSERT_EQ(2u, objects.size());
    EXPECT_EQ(10, objects[0].updateRate);
    EXPECT_EQ(0, objects[1].updateRate);
    int staticRecords = 0;
    for (const CoordinateData& record : coordinatesOf(messages))
        staticRecords += record.objectIndex == 1;
    EXPECT_EQ(1, staticRecords);
}

TEST(Stream, AStaticObjectSendsOneCoordinateRecord) {
    Model model;
    model.stopTime = 10;
    model.blocks = {blockAt("still", 0)};
    setParameter(model.blocks[0], "StaticObject", ArrayValue::number(1));
    Streamed streamed = stream(model);
    std::vector<CoordinateData> coordinates = coordinatesOf(streamed.messages);
    ASSERT_EQ(1u, coordinates.size());
    EXPECT_EQ(0, coordinates[0].time);
    EXPECT_EQ(1u, streamed.outcome.result.blocks[0].hits);
    EXPECT_DOUBLE_EQ(11, streamed.outcome.result.blocks[0].samplePeriod);
}

TEST(Stream, InputsBecomeFloatsAndLowBytes) {
    struct InputCase {
        std::vector<double> inputs;
        std::vector<float> values;
        std::vector<uint8_t> attributes;
    };
    const InputCase cases[] = {
        {{0.1, 1.0 / 3, -0.0, 1e300, -1e300, 3.4028235e38, 2.9, 255.7, 256},
         {0.1f, static_cast<float>(1.0 / 3), -0.0f, std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max()},
         {2, 255, 0}},
        {{0, 0, 0, 0, 0, 0, 300, -1, -2.5}, {0, 0, 0, 0, 0, 0}, {44, 255, 254}},
        {{kNaN, kInfinity, 0, 0, 0, 0, kNaN, kInfinity, -3e9}, {0, 0, 0, 0, 0, 0}, {0, 0, 0}},
    };
    Model model;
    model.stopTime = 0;
    for (const InputCase& c : cases) {
        model.blocks.push_back(blockAt("b" + std::to_string(model.blocks.size()), 0));
        model.blocks.back().inputs = constantInputs(c.inputs);
    }
    std::vector<CoordinateData> coordinates = coordinatesOf(stream(model).messages);
    ASSERT_EQ(3u, coordinates.size());
    for (size_t i = 0; i < 2; ++i) {
        for (int v = 0; v < 6; ++v)
            EXPECT_EQ(bitsOf(cases[i].values[v]), bitsOf(coordinates[i].values[v]))
                << "block " << i << " value " << v;
    }
    EXPECT_TRUE(std::isnan(coordinates[2].values[0]));
    EXPECT_TRUE(std::isinf(coordinates[2].values[1]));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(cases[i].attributes,
                  std::vector<uint8_t>(coordinates[i].attributes, coordinates[i].attributes + 3))
            << "block " << i;
}

TEST(Stream, TimeIsMultipliedThenTruncated) {
    struct TimeCase {
        double period;
        int32_t secondTime;
    };
    for (const TimeCase& c : {TimeCase{0.25, 250}, TimeCase{1.005, 1004}}) {
        Model model;
        model.stopTime = 1.5;
        model.blocks = {blockAt("a", 0)};
        setParameter(model.blocks[0], "SamplePeriod", ArrayValue::number(c.period));
        Streamed streamed = stream(model);
        std::vector<CoordinateData> coordinates = coordinatesOf(streamed.messages);
        ASSERT_GE(coordinates.size(), 2u);
        EXPECT_EQ(0, coordinates[0].time);
        EXPECT_EQ(c.secondTime, coordinates[1].time) << "period " << c.period;
    }
}

TEST(Stream, APortIsTruncatedAndOutOfRangeValuesBecomeZero) {
    Receiver receiver;
    Model model;
    model.stopTime = 0;
    model.blocks = {blockAt("a", 0)};
    setParameter(model.blocks[0], "Port", ArrayValue::number(receiver.port() + 0.9));
    Outcome outcome = runCaptured(model);
    EXPECT_EQ(connectedLine(receiver.port()), outcome.window);
    EXPECT_EQ(3u, messagesOf(receiver.bytesAfterClose()).size());

    for (double port : {kNaN, kInfinity, -1e300}) {
        setParameter(model.blocks[0], "Port", ArrayValue::number(port));
        testing::internal::CaptureStdout();
        Outcome failed = runCaptured(model);
        testing::internal::GetCapturedStdout();
        EXPECT_THAT(failed.window, HasSubstr("Connecting to 127.0.0.1:0... failed\n"));
    }
}

}  // namespace
}  // namespace block_test
