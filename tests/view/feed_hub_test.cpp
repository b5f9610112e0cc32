// The hub: what each browser gets and in which order, how much history a late
// one gets, what a new run clears, and what a browser that does not read loses.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "RecordBuilders.h"
#include "tools/view/FeedHub.h"
#include "tools/web/Mailbox.h"

namespace tools = wenlox::tools;
namespace view = wenlox::tools::view;

namespace {

using nlohmann::json;
using view::FeedHub;
using wenlox::test::coordinateRecord;
using wenlox::test::eventOf;
using wenlox::test::objectRecord;
using wenlox::test::simulationRecord;

// Takes every queued message as a browser that reads at once would.
std::vector<json> drain(FeedHub& hub, FeedHub::ClientId client) {
    std::vector<json> messages;
    view::Mailbox* box = hub.mailbox(client);
    while (!box->empty()) {
        messages.push_back(json::parse(*box->startWrite()));
        box->finishWrite();
    }
    return messages;
}

std::vector<std::string> typesOf(const std::vector<json>& messages) {
    std::vector<std::string> types;
    for (const json& message : messages) types.push_back(message["type"]);
    return types;
}

class HubTest : public ::testing::Test {
protected:
    explicit HubTest(view::FeedLimits limits = {}) : hub(view::FeedMode::live, limits, nullptr) {}

    void announce(int objects) {
        hub.apply(tools::RunStarted{1});
        hub.apply(eventOf(simulationRecord("demo", objects)));
        for (int i = 0; i < objects; ++i)
            hub.apply(eventOf(objectRecord(i, "o" + std::to_string(i))));
    }
    // One time step: a coordinate per object, as the blocks send them.
    void step(int32_t time, int objects) {
        for (int i = 0; i < objects; ++i)
            hub.apply(eventOf(coordinateRecord(time, i, {time / 10.0f})));
    }

    FeedHub hub;
};

TEST_F(HubTest, EarlyBrowserSeesHelloInitThenOneFramePerStep) {
    FeedHub::ClientId early = hub.join();
    announce(2);
    step(0, 2);
    step(10, 2);
    hub.endOfBatch();  // brought coordinates: the last step may still grow
    EXPECT_EQ(typesOf(drain(hub, early)), (std::vector<std::string>{"hello", "init", "frame"}));
    hub.endOfBatch();  // a quiet batch: the held step goes out
    std::vector<json> rest = drain(hub, early);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0]["time"], 10);
    EXPECT_EQ(rest[0]["seq"], 1);
    EXPECT_EQ(rest[0]["objects"].size(), 2u);
}

TEST_F(HubTest, InitGoesOutBeforeTheFirstFrameEvenWhenObjectsAreMissing) {
    FeedHub::ClientId client = hub.join();
    hub.apply(eventOf(simulationRecord("demo", 3)));
    hub.apply(eventOf(objectRecord(0, "only")));
    step(0, 1);
    hub.apply(tools::RunEnded{});
    std::vector<json> messages = drain(hub, client);
    EXPECT_EQ(typesOf(messages), (std::vector<std::string>{"hello", "init", "frame", "end"}));
    EXPECT_EQ(messages[1]["objects"].size(), 1u);
    EXPECT_EQ(messages[3]["records"], 3);
}

TEST_F(HubTest, RepeatedObjectIndexAtTheSameTimeStartsANewFrame) {
    FeedHub::ClientId client = hub.join();
    announce(1);
    step(0, 1);
    step(0, 1);  // a multi-rate model or a stalled clock: still two samples
    hub.endOfBatch();
    hub.endOfBatch();
    std::vector<json> messages = drain(hub, client);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[2]["objects"].size(), 1u);
    EXPECT_EQ(messages[3]["objects"].size(), 1u);
}

class HubHistoryTest : public HubTest {
protected:
    HubHistoryTest() : HubTest(view::FeedLimits{20, 1u << 20, 512}) {}
};

TEST_F(HubHistoryTest, LateBrowserGetsTheRecentWindowInOrderAndWhereTheRunBegan) {
    announce(1);
    for (int32_t t = 0; t < 10; ++t) step(t * 10, 1);
    hub.apply(tools::RunEnded{});
    std::vector<json> messages = drain(hub, hub.join());
    ASSERT_EQ(typesOf(messages), (std::vector<std::string>{"hello", "init", "history", "frame",
                                                           "frame", "frame", "end"}));
    EXPECT_EQ(messages[1]["run"], 1);
    EXPECT_EQ(messages[2]["firstSeq"], 0);
    EXPECT_EQ(messages[2]["firstTime"], 0);
    EXPECT_EQ(messages[3]["time"], 70);
    EXPECT_EQ(messages[5]["time"], 90);
    EXPECT_EQ(hub.historySize(), 3u);
}

TEST(HubHistoryBytes, HistoryStaysWithinItsBytesButKeepsTheNewestFrame) {
    FeedHub hub(view::FeedMode::live, view::FeedLimits{600000, 300, 512}, nullptr);
    hub.apply(tools::RunStarted{1});
    hub.apply(eventOf(simulationRecord("demo", 1)));
    hub.apply(eventOf(objectRecord(0, "o0")));
    for (int32_t t = 0; t < 10; ++t) hub.apply(eventOf(coordinateRecord(t, 0, {1.0f})));
    hub.endOfBatch();
    hub.endOfBatch();
    std::vector<json> late = drain(hub, hub.join());
    std::size_t bytes = 0;
    for (std::size_t i = 3; i < late.size(); ++i) bytes += late[i].dump().size();
    ASSERT_GE(late.size(), 4u);
    EXPECT_EQ(late[2]["type"], "history");
    EXPECT_LE(bytes, 300u);
    EXPECT_EQ(late.back()["time"], 9);

    FeedHub tiny(view::FeedMode::live, view::FeedLimits{600000, 1, 512}, nullptr);
    tiny.apply(eventOf(simulationRecord("demo", 1)));
    tiny.apply(eventOf(objectRecord(0, "o0")));
    tiny.apply(eventOf(coordinateRecord(0, 0, {1.0f})));
    tiny.endOfBatch();
    tiny.endOfBatch();
    EXPECT_EQ(typesOf(drain(tiny, tiny.join())),
              (std::vector<std::string>{"hello", "init", "frame"}));
}

TEST_F(HubHistoryTest, NewRunSendsResetAndLateBrowsersSeeOnlyTheNewRun) {
    FeedHub::ClientId watching = hub.join();
    announce(1);
    step(0, 1);
    hub.apply(tools::RunEnded{});
    hub.apply(tools::RunStarted{2});
    hub.apply(eventOf(simulationRecord("second", 1)));
    hub.apply(eventOf(objectRecord(0, "again")));
    step(0, 1);
    hub.endOfBatch();
    hub.endOfBatch();
    EXPECT_EQ(
        typesOf(drain(hub, watching)),
        (std::vector<std::string>{"hello", "init", "frame", "end", "reset", "init", "frame"}));
    std::vector<json> late = drain(hub, hub.join());
    EXPECT_EQ(typesOf(late), (std::vector<std::string>{"hello", "init", "frame"}));
    EXPECT_EQ(late[1]["simulation"]["name"], "second");
    EXPECT_EQ(late[1]["run"], 2);
}

TEST(HubNoReset, FirstRunAfterStartSendsNoReset) {
    FeedHub hub(view::FeedMode::replay, {}, nullptr);
    FeedHub::ClientId client = hub.join();
    hub.apply(tools::RunStarted{1});
    hub.apply(eventOf(simulationRecord("demo", 0)));
    std::vector<json> messages = drain(hub, client);
    EXPECT_EQ(typesOf(messages), (std::vector<std::string>{"hello", "init"}));
    EXPECT_EQ(messages[0]["mode"], "replay");
}

class HubDropTest : public HubTest {
protected:
    HubDropTest() : HubTest(view::FeedLimits{100, 1u << 20, 4}) {}
};

TEST_F(HubDropTest, BrowserThatDoesNotReadLosesOldFramesButNotInitOrEnd) {
    FeedHub::ClientId stalled = hub.join();
    FeedHub::ClientId reading = hub.join();
    announce(1);
    std::vector<json> seen;
    for (int32_t t = 0; t < 50; ++t) {
        step(t, 1);
        hub.endOfBatch();
        hub.endOfBatch();
        for (json& message : drain(hub, reading)) seen.push_back(message);
    }
    hub.apply(tools::RunEnded{});
    EXPECT_EQ(seen.size(), 52u);  // hello, init and every frame

    view::Mailbox* box = hub.mailbox(stalled);
    EXPECT_EQ(box->droppedFrames(), 46u);
    std::vector<json> late = drain(hub, stalled);
    ASSERT_EQ(typesOf(late), (std::vector<std::string>{"hello", "init", "frame", "frame", "frame",
                                                       "frame", "end"}));
    EXPECT_EQ(late[2]["seq"], 46);  // the newest frames are kept
}

struct MailboxCase {
    const char* label;
    view::MailboxLimits limits;
    // H hello, f frame, h history, i init, r reset, k kept (end), each
    // followed by the digit of its run where it names one; w: start write, d:
    // finish write. Each message is its letter in upper case and its serial
    // number, so two bytes for the first ten.
    std::string script;
    std::string left;  // what is still queued, in order, after the script
    uint64_t droppedFrames;
    uint64_t droppedMessages;
    bool overBudget;
};

class MailboxDrop : public ::testing::TestWithParam<MailboxCase> {};

TEST_P(MailboxDrop, KeepsTheRightMessages) {
    const MailboxCase& c = GetParam();
    view::Mailbox box(c.limits);
    const std::map<char, view::MessageKind> kinds = {
        {'H', view::MessageKind::hello},   {'f', view::MessageKind::frame},
        {'h', view::MessageKind::history}, {'i', view::MessageKind::init},
        {'r', view::MessageKind::reset},   {'k', view::MessageKind::kept}};
    int serial = 0;
    const std::string& script = c.script;
    for (std::size_t at = 0; at < script.size(); ++at) {
        const char op = script[at];
        if (op == 'w') box.startWrite();
        if (op == 'd') box.finishWrite();
        auto kind = kinds.find(op);
        if (kind == kinds.end()) continue;
        uint64_t run = 0;
        if (at + 1 < script.size() && std::isdigit(static_cast<unsigned char>(script[at + 1])))
            run = static_cast<uint64_t>(script[++at] - '0');
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(op)));
        box.push(std::make_shared<const std::string>(letter + std::to_string(serial++)),
                 kind->second, run);
    }
    EXPECT_EQ(box.overBudget(), c.overBudget);
    EXPECT_EQ(box.droppedFrames(), c.droppedFrames);
    EXPECT_EQ(box.droppedMessages(), c.droppedMessages);
    std::string left;
    while (!box.empty()) {
        left += *box.startWrite() + " ";
        box.finishWrite();
    }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(box.bytesQueued(), 0u);
}

const view::MailboxLimits kTwoFrames{2, 1u << 20};
constexpr std::size_t kManyFrames = 100;

INSTANTIATE_TEST_SUITE_P(
    Policy, MailboxDrop,
    ::testing::Values(
        MailboxCase{"within the limit", kTwoFrames, "ff", "F0 F1 ", 0, 0, false},
        MailboxCase{"oldest frame goes", kTwoFrames, "fff", "F1 F2 ", 1, 0, false},
        MailboxCase{"kept messages never go", kTwoFrames, "kfkfff", "K0 K2 F4 F5 ", 2, 0, false},
        MailboxCase{"frame in flight stays, and counts no longer", kTwoFrames, "fwfff", "F0 F2 F3 ",
                    1, 0, false},
        MailboxCase{"written frame frees its place", kTwoFrames, "fwdff", "F1 F2 ", 0, 0, false},
        MailboxCase{"history is no frame to the frame limit", kTwoFrames, "hhhff",
                    "H0 H1 H2 F3 F4 ", 0, 0, false},
        MailboxCase{"over budget frames and history go first",
                    {kManyFrames, 6},
                    "ihff",
                    "I0 F2 F3 ",
                    1,
                    0,
                    false},
        MailboxCase{"then what a later reset supersedes",
                    {kManyFrames, 6},
                    "Hirkri",
                    "H0 R4 I5 ",
                    0,
                    3,
                    false},
        MailboxCase{
            "then an init a later init supersedes", {kManyFrames, 4}, "iii", "I2 ", 0, 2, false},
        MailboxCase{"the message in flight is the socket's",
                    {kManyFrames, 4},
                    "fwii",
                    "F0 I2 ",
                    0,
                    1,
                    false},
        MailboxCase{"a run's reset supersedes what came of that run, not of another",
                    {kManyFrames, 9},
                    "Hi1i2k1r1",
                    "H0 I2 R4 ",
                    0,
                    2,
                    false},
        MailboxCase{"an earlier reset goes for a later one, which says what is held",
                    {kManyFrames, 7},
                    "Hr1r2r3",
                    "H0 R3 ",
                    0,
                    2,
                    false},
        MailboxCase{"an init goes only for a later one of its own run",
                    {kManyFrames, 7},
                    "Hi1i2i1",
                    "H0 I2 I3 ",
                    0,
                    1,
                    false},
        MailboxCase{"what nothing supersedes leaves the browser over budget",
                    {kManyFrames, 3},
                    "Hk",
                    "H0 K1 ",
                    0,
                    0,
                    true}),
    [](const ::testing::TestParamInfo<MailboxCase>& info) {
        std::string name = info.param.label;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace

namespace {

// A stream that re-announces objects with every record must not cost an init
// per record: browsers get one init per batch, with the last of each object.
TEST_F(HubTest, ObjectsChangedAfterInitGoOutAsOneInitPerBatch) {
    FeedHub::ClientId client = hub.join();
    announce(2);
    step(0, 2);
    for (int i = 0; i < 1000; ++i) hub.apply(eventOf(objectRecord(i % 2, "n" + std::to_string(i))));
    hub.endOfBatch();
    std::vector<json> messages = drain(hub, client);
    EXPECT_EQ(typesOf(messages), (std::vector<std::string>{"hello", "init", "frame", "init"}));
    EXPECT_EQ(messages.back()["objects"][1]["name"], "n999");
    hub.endOfBatch();
    EXPECT_TRUE(drain(hub, client).empty());
}

}  // namespace
