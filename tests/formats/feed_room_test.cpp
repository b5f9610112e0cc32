// The live feed without a network: greeting, subscriptions, late joiners, new runs, the
// per-client mailbox.
#include <gtest/gtest.h>

#include <optional>

#include "FormatFixtures.h"
#include "tools/formats/FeedProtocol.h"
#include "tools/formats/FeedRoom.h"

namespace wenlox::test {
namespace {

namespace web = tools::web;
using formats::FeedRoom;
using formats::Topic;
using nlohmann::json;

// One message as the server writes it: the binary ones with their message-data header read back.
struct OutgoingMessage {
    formats::SharedText payload;
    bool binary = false;
    uint32_t subscriptionId = 0;
    uint64_t time = 0;
};

uint64_t littleEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// Everything queued for a client, as it would be written.
std::vector<OutgoingMessage> drain(web::Mailbox& box) {
    std::vector<OutgoingMessage> written;
    while (!box.empty()) {
        OutgoingMessage message;
        message.payload = box.startWrite();
        const web::Framing& framing = box.framingOfNext();
        message.binary = framing.binary;
        if (framing.prefixLength == formats::kMessageDataHeaderLength) {
            EXPECT_EQ(framing.prefix[0], formats::kMessageDataOpcode);
            message.subscriptionId = static_cast<uint32_t>(littleEndian(&framing.prefix[1], 4));
            message.time = littleEndian(&framing.prefix[5], 8);
        }
        written.push_back(message);
        box.finishWrite();
    }
    return written;
}

std::string subscribeText(uint32_t id, Topic topic) {
    return json{{"op", "subscribe"},
                {"subscriptions", {{{"id", id}, {"channelId", formats::feedChannelId(topic)}}}}}
        .dump();
}

class FeedRoomTest : public ::testing::Test {
protected:
    FeedRoom::ClientId joined() {
        FeedRoom::ClientId id = room.join();
        drain(*room.mailbox(id));
        return id;
    }
    std::vector<OutgoingMessage> sent(FeedRoom::ClientId id) { return drain(*room.mailbox(id)); }
    void playRun(const std::string& name, int objects, int steps) {
        room.runStarted();
        room.record(simulationRecord(name, objects));
        for (int i = 0; i < objects; ++i) room.record(objectRecord(i, name + std::to_string(i)));
        for (int step = 0; step < steps; ++step)
            for (int i = 0; i < objects; ++i)
                room.record(coordinateRecord(step * 10, i, {1.0f * step}));
    }

    formats::MessageOptions options;
    FeedRoom room{options, web::MailboxLimits{16, 1u << 20}};
};

TEST_F(FeedRoomTest, GreetsWithServerInfoAndAdvertisesEveryLiveChannel) {
    auto greeting = sent(room.join());
    ASSERT_EQ(greeting.size(), 2u);
    EXPECT_FALSE(greeting[0].binary);
    json info = parsed(*greeting[0].payload);
    EXPECT_EQ(info["op"], "serverInfo");
    EXPECT_EQ(info["capabilities"], json::array());
    json advertise = parsed(*greeting[1].payload);
    EXPECT_EQ(advertise["op"], "advertise");
    std::vector<std::string> topics;
    for (const auto& channel : advertise["channels"]) {
        topics.push_back(channel["topic"]);
        EXPECT_EQ(channel["encoding"], "json");
        EXPECT_EQ(channel["schemaEncoding"], "jsonschema");
        EXPECT_TRUE(json::accept(channel["schema"].get<std::string>())) << channel["topic"];
    }
    EXPECT_EQ(topics, (std::vector<std::string>{"/tf", "/scene", "/wenlox/simulation",
                                                "/wenlox/objects", "/wenlox/coordinates"}));
    EXPECT_EQ(parsed(advertise["channels"][0]["schema"].get<std::string>())["title"],
              "foxglove.FrameTransforms");
}

TEST_F(FeedRoomTest, SendsOnlyOnSubscribedChannelsUnderTheSubscriptionsId) {
    auto client = joined();
    room.clientSaid(client, subscribeText(7, Topic::coordinates));
    playRun("r", 2, 3);
    auto messages = sent(client);
    ASSERT_EQ(messages.size(), 6u);
    for (const auto& message : messages) {
        EXPECT_TRUE(message.binary);
        EXPECT_EQ(message.subscriptionId, 7u);
        EXPECT_EQ(parsed(*message.payload)["type"], 3);
    }
    EXPECT_EQ(messages.back().time, 20000000u);

    room.clientSaid(client, R"({"op":"unsubscribe","subscriptionIds":[7]})");
    playRun("r", 2, 3);
    EXPECT_TRUE(sent(client).empty());
}

TEST_F(FeedRoomTest, SubscriberGetsTheCurrentStateAtOnce) {
    playRun("r", 3, 2);
    auto late = joined();
    room.clientSaid(late, subscribeText(1, Topic::scene));
    room.clientSaid(late, subscribeText(2, Topic::transforms));
    auto messages = sent(late);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(parsed(*messages[0].payload)["entities"].size(), 3u);
    json transforms = parsed(*messages[1].payload)["transforms"];
    ASSERT_EQ(transforms.size(), 3u);
    EXPECT_EQ(transforms[2]["translation"]["x"], 1.0);
    EXPECT_EQ(messages[1].subscriptionId, 2u);
}

TEST_F(FeedRoomTest, NewRunDeletesTheLastRunsEntities) {
    auto client = joined();
    room.clientSaid(client, subscribeText(1, Topic::scene));
    playRun("first", 2, 1);
    sent(client);
    playRun("second", 1, 1);
    auto messages = sent(client);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(parsed(*messages[0].payload)["deletions"][0]["type"], 1);
    EXPECT_EQ(parsed(*messages[1].payload)["entities"][0]["id"], "second0");
}

TEST_F(FeedRoomTest, BadRequestsAreAnsweredWithAStatus) {
    struct Case {
        std::string text;
        int level;
    };
    for (const Case& c :
         {Case{"{", 2}, Case{"[1]", 2}, Case{R"({"op":"subscribe"})", 2},
          Case{R"({"op":"subscribe","subscriptions":[{"id":-1,"channelId":1}]})", 2},
          Case{subscribeText(1, Topic::raw), 1}}) {
        auto client = joined();
        room.clientSaid(client, c.text);
        auto messages = sent(client);
        ASSERT_EQ(messages.size(), 1u) << c.text;
        json status = parsed(*messages[0].payload);
        EXPECT_EQ(status["op"], "status");
        EXPECT_EQ(status["level"], c.level) << c.text;
    }
    auto client = joined();
    room.clientSaid(client, subscribeText(1, Topic::scene));
    room.clientSaid(client, subscribeText(1, Topic::objects));
    auto messages = sent(client);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(parsed(*messages[0].payload)["message"], "subscription 1 is taken");
    room.clientSaid(client, R"({"op":"advertise","channels":[]})");
    EXPECT_TRUE(sent(client).empty()) << "operations the feed does not offer are ignored";
}

TEST_F(FeedRoomTest, ClientThatLeftIsSentNothing) {
    auto client = joined();
    room.clientSaid(client, subscribeText(1, Topic::transforms));
    room.leave(client);
    playRun("r", 1, 1);
    EXPECT_EQ(room.mailbox(client), nullptr);
    EXPECT_TRUE(room.clients().empty());
}

// A client that never reads loses transforms and coordinates first, oldest first; what it
// must keep then grows its mailbox past the budget, and the server lets it go.
TEST(FeedRoomBudget, NeverReadingClientLosesPeriodicMessagesThenGoesOverBudget) {
    formats::MessageOptions options;
    FeedRoom room(options, web::MailboxLimits{4, 64 * 1024});
    FeedRoom::ClientId client = room.join();
    room.clientSaid(client, subscribeText(1, Topic::transforms));
    room.clientSaid(client, subscribeText(2, Topic::scene));
    room.runStarted();
    room.record(simulationRecord("r", 1));
    room.record(objectRecord(0, "o"));
    for (int step = 0; step < 100; ++step) room.record(coordinateRecord(step * 10, 0, {1.0f}));
    web::Mailbox* box = room.mailbox(client);
    ASSERT_NE(box, nullptr);
    EXPECT_GE(box->droppedFrames(), 96u);  // of the 100 coordinates, and the object's own
    EXPECT_FALSE(box->overBudget());
    for (int round = 0; round < 1000 && !box->overBudget(); ++round)
        room.record(objectRecord(0, "o" + std::to_string(round)));
    EXPECT_TRUE(box->overBudget());
}

TEST(FeedProtocol, MessageDataHeaderIsLittleEndian) {
    unsigned char header[formats::kMessageDataHeaderLength];
    formats::putMessageDataHeader(header, 0x04030201u, 0x0c0b0a0908070605u);
    const unsigned char expected[] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(std::vector<unsigned char>(header, header + 13),
              std::vector<unsigned char>(expected, expected + 13));
}

}  // namespace
}  // namespace wenlox::test
