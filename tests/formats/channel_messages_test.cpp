// The channels' messages as built from records: what a viewer of the ecosystem reads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "FormatFixtures.h"
#include "tools/common/JsonLinesSink.h"
#include "tools/formats/Base64.h"

namespace wenlox::test {
namespace {

using tools::recordAsJson;

using formats::RunMessages;
using formats::Topic;
using formats::TopicMessage;
using nlohmann::json;

// M_PI is POSIX, not C++: the Windows compiler has none in strict C++17.
constexpr double kPi = 3.14159265358979323846;

class ChannelMessages : public ::testing::Test {
protected:
    // The record's messages, with the /tf message of its time stamp.
    std::vector<TopicMessage> add(const SimData& record) {
        std::vector<TopicMessage> out;
        run.add(record, out);
        run.flush(out);
        return out;
    }
    static json only(const std::vector<TopicMessage>& messages, Topic topic) {
        json found;
        int count = 0;
        for (const auto& message : messages)
            if (message.topic == topic) found = parsed(message.json), ++count;
        EXPECT_EQ(count, 1) << "messages on topic " << static_cast<int>(topic);
        return found;
    }
    std::vector<TopicMessage> state(Topic topic) const {
        std::vector<TopicMessage> out;
        run.currentState(topic, out);
        return out;
    }

    formats::MessageOptions options;
    RunMessages run{options};
};

std::string textOn(const std::vector<TopicMessage>& messages, Topic topic) {
    for (const auto& message : messages)
        if (message.topic == topic) return message.json;
    return "no message on topic " + std::to_string(static_cast<int>(topic));
}

// The same text, not only the same values: NaN and the infinities are jsonl's strings.
TEST_F(ChannelMessages, RecordChannelsCarryTheReceiversJsonLinesText) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float max = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    SimInitializationData simulation = simulationRecord("n\xe9me \"q\"\x01", 2);
    EXPECT_EQ(textOn(add(simulation), Topic::simulation), recordAsJson(simulation));
    ObjectInitializationData object =
        objectRecord(1, "arm", 0, "", {nan, inf, -inf, max, tiny, -0.0f});
    EXPECT_EQ(textOn(add(object), Topic::objects), recordAsJson(object));
    const std::vector<std::array<float, 6>> values{
        {nan, inf, -inf, 0, -0.0f, 1},
        {max, -max, tiny, std::numeric_limits<float>::min(), 1e-5f, 1e15f},
        {0.1f, -0.2f, 3e-8f, 16777216.0f, 1e16f, 123456.789f},
    };
    for (const auto& row : values) {
        CoordinateData coordinates =
            coordinateRecord(std::numeric_limits<int32_t>::min(), 1,
                             {row[0], row[1], row[2], row[3], row[4], row[5]});
        const std::string line = recordAsJson(coordinates);
        EXPECT_EQ(textOn(add(coordinates), Topic::coordinates), line);
        EXPECT_NO_THROW(parsed(line)) << line;
    }
    EXPECT_EQ(parsed(recordAsJson(coordinateRecord(0, 1, {nan, inf, -inf})))["values"],
              (json{"NaN", "Infinity", "-Infinity", 0.0, 0.0, 0.0}));
}

// One /tf message per time stamp, holding every object that moved at it; it goes once a
// record of another time comes.
TEST_F(ChannelMessages, TransformsOfOneTimeStampShareAMessage) {
    add(objectRecord(0, "base"));
    add(objectRecord(1, "arm", 0));
    std::vector<TopicMessage> out;
    run.add(coordinateRecord(10, 0, {1}), out);
    run.add(coordinateRecord(10, 1, {2}), out);
    run.add(coordinateRecord(10, 0, {3}), out);
    for (const auto& message : out) EXPECT_NE(message.topic, Topic::transforms);
    out.clear();
    run.add(coordinateRecord(20, 1, {4}), out);
    json transforms = only(out, Topic::transforms)["transforms"];
    ASSERT_EQ(transforms.size(), 2u);
    EXPECT_EQ(transforms[0]["child_frame_id"], "base");
    EXPECT_EQ(transforms[0]["translation"]["x"], 3.0) << "the object's last move at the time";
    EXPECT_EQ(transforms[1]["child_frame_id"], "arm");
    EXPECT_EQ(out.front().topic, Topic::transforms) << "before the next record's own messages";
    EXPECT_EQ(out.front().logTime, 10000000u);
    out.clear();
    run.flush(out);
    EXPECT_EQ(only(out, Topic::transforms)["transforms"].size(), 1u);
}

TEST_F(ChannelMessages, ObjectGetsAFrameUnderItsParentAndAnEntityInIt) {
    add(objectRecord(0, "base"));
    auto messages = add(objectRecord(1, "arm", 0, "", {2, 0, 0.5f, 0.1f, 0.2f, 0.3f}));

    json transform = only(messages, Topic::transforms)["transforms"][0];
    EXPECT_EQ(transform["parent_frame_id"], "base");
    EXPECT_EQ(transform["child_frame_id"], "arm");
    EXPECT_EQ(transform["rotation"], (json{{"x", 0.0}, {"y", 0.0}, {"z", 0.0}, {"w", 1.0}}));

    json update = only(messages, Topic::scene);
    EXPECT_EQ(update["deletions"], json::array());
    ASSERT_EQ(update["entities"].size(), 1u);
    json entity = update["entities"][0];
    EXPECT_EQ(entity["frame_id"], "arm");
    EXPECT_EQ(entity["id"], "arm");
    EXPECT_TRUE(entity["frame_locked"].get<bool>());
    ASSERT_EQ(entity["cubes"].size(), 1u);
    EXPECT_EQ(entity["models"], json::array());
    // A zero scale counts as 1, as the page draws it.
    EXPECT_EQ(entity["cubes"][0]["size"], (json{{"x", 2.0}, {"y", 1.0}, {"z", 0.5}}));
    EXPECT_EQ(entity["cubes"][0]["pose"]["position"], (json{{"x", 0.1}, {"y", 0.2}, {"z", 0.3}}));
}

TEST_F(ChannelMessages, ParentThatIsMissingOrItselfMeansTheWorld) {
    for (int parent : {255, 7, 3}) {
        auto messages = add(objectRecord(3, "o", parent));
        EXPECT_EQ(only(messages, Topic::transforms)["transforms"][0]["parent_frame_id"], "world")
            << "parent " << parent;
    }
}

TEST_F(ChannelMessages, CoordinatesMoveTheFrame) {
    add(objectRecord(0, "base"));
    const float half = static_cast<float>(kPi / 2);
    auto messages = add(coordinateRecord(1500, 0, {1, -2, 3.5f, 0, 0, half}));
    json transform = only(messages, Topic::transforms)["transforms"][0];
    EXPECT_EQ(transform["timestamp"], (json{{"sec", 1}, {"nsec", 500000000}}));
    EXPECT_EQ(transform["translation"], (json{{"x", 1.0}, {"y", -2.0}, {"z", 3.5}}));
    EXPECT_NEAR(transform["rotation"]["z"].get<double>(), std::sqrt(0.5), 1e-7);
    EXPECT_NEAR(transform["rotation"]["w"].get<double>(), std::sqrt(0.5), 1e-7);
    EXPECT_EQ(messages.front().logTime, 1500000000u);
}

TEST_F(ChannelMessages, ValuesAJsonNumberCannotHoldCountAsZero) {
    add(objectRecord(0, "base"));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto messages = add(coordinateRecord(0, 0, {nan, inf, -inf, nan, 0, 0}));
    json transform = only(messages, Topic::transforms)["transforms"][0];
    EXPECT_EQ(transform["translation"], (json{{"x", 0.0}, {"y", 0.0}, {"z", 0.0}}));
    EXPECT_EQ(transform["rotation"]["w"], 1.0);
}

TEST_F(ChannelMessages, TimeBeforeZeroIsStampedZero) {
    add(objectRecord(0, "base"));
    auto messages = add(coordinateRecord(-5, 0));
    EXPECT_EQ(messages.front().logTime, 0u);
    EXPECT_EQ(only(messages, Topic::transforms)["transforms"][0]["timestamp"],
              (json{{"sec", 0}, {"nsec", 0}}));
}

TEST_F(ChannelMessages, CoordinatesOfAnUnannouncedObjectGiveNoTransform) {
    auto messages = add(coordinateRecord(10, 9));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].topic, Topic::coordinates);
}

TEST_F(ChannelMessages, MeshFromTheMeshFolderIsEmbedded) {
    options.meshDir = WENLOX_MESH_FIXTURES;
    RunMessages withMeshes(options);
    std::vector<TopicMessage> out;
    withMeshes.add(objectRecord(0, "wedge", 255, "wedge.stl"), out);
    withMeshes.add(objectRecord(1, "escape", 255, "../wedge.stl"), out);
    std::ifstream file(std::string(WENLOX_MESH_FIXTURES) + "/wedge.stl", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    std::vector<json> entities;
    for (const auto& message : out)
        if (message.topic == Topic::scene) entities.push_back(parsed(message.json)["entities"][0]);
    ASSERT_EQ(entities.size(), 2u);
    ASSERT_EQ(entities[0]["models"].size(), 1u);
    EXPECT_EQ(entities[0]["models"][0]["media_type"], "model/stl");
    EXPECT_EQ(entities[0]["models"][0]["data"], formats::base64(bytes));
    EXPECT_EQ(entities[0]["cubes"], json::array());
    // A name that leads out of the folder is drawn as a cube.
    EXPECT_EQ(entities[1]["models"], json::array());
    EXPECT_EQ(entities[1]["cubes"].size(), 1u);
}

TEST_F(ChannelMessages, LateJoinerGetsTheCurrentStateInOneMessagePerKind) {
    add(simulationRecord("s", 2));
    add(objectRecord(0, "base"));
    add(objectRecord(1, "arm", 0));
    add(coordinateRecord(20, 0, {1}));
    add(coordinateRecord(40, 0, {2}));

    auto transforms = state(Topic::transforms);
    ASSERT_EQ(transforms.size(), 1u);
    json list = parsed(transforms[0].json)["transforms"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["translation"]["x"], 2.0);
    EXPECT_EQ(list[1]["child_frame_id"], "arm");
    EXPECT_EQ(transforms[0].logTime, 40000000u);

    auto scene = state(Topic::scene);
    ASSERT_EQ(scene.size(), 1u);
    EXPECT_EQ(parsed(scene[0].json)["entities"].size(), 2u);
    EXPECT_EQ(state(Topic::objects).size(), 2u);
    EXPECT_EQ(state(Topic::simulation).size(), 1u);
    auto coordinates = state(Topic::coordinates);
    ASSERT_EQ(coordinates.size(), 1u);
    EXPECT_EQ(parsed(coordinates[0].json)["time"], 40);
}

TEST_F(ChannelMessages, NewRunDeletesTheEntitiesOfTheLastOne) {
    EXPECT_FALSE(run.startRun()) << "nothing to delete before any object";
    add(simulationRecord("first", 1));
    add(objectRecord(0, "base"));
    auto messages = add(simulationRecord("second", 1));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].topic, Topic::scene);
    EXPECT_EQ(parsed(messages[0].json)["deletions"],
              (json::array({{{"timestamp", {{"sec", 0}, {"nsec", 0}}}, {"type", 1}, {"id", ""}}})));
    EXPECT_EQ(messages[1].topic, Topic::simulation);
    EXPECT_TRUE(state(Topic::scene).empty());
    EXPECT_TRUE(state(Topic::transforms).empty());
    // The names of the last run are free again.
    EXPECT_EQ(
        only(add(objectRecord(4, "base")), Topic::transforms)["transforms"][0]["child_frame_id"],
        "base");
}

}  // namespace
}  // namespace wenlox::test
