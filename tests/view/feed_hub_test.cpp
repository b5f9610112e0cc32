// The hub: what each browser gets and in which order, how much history a late
// one gets, what a new run clears, and what a browser that does not read loses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RecordBuilders.h"
#include "tools/view/FeedHub.h"
#include "tools/view/Mailbox.h"
#include "tools/view/RecordInbox.h"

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
        hub.apply(view::RunStarted{1});
        hub.apply(eventOf(simulationRecord("demo", objects)));
        for (int i = 0; i < objects; ++i)
            hub.apply(eventOf(objectRecord(i, "o" + std::to_string(i))));
    }
    // One time step: a coordinate per object, as the blocks send them.
    void step(int32_t time, int objects) {
        for (int i = 0; i < objects; ++i)
            hub.apply(eventOf(coordinateRecord(time, i, time / 10.0f)));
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
    hub.apply(view::RunEnded{});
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
    hub.apply(view::RunEnded{});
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
    hub.apply(view::RunStarted{1});
    hub.apply(eventOf(simulationRecord("demo", 1)));
    hub.apply(eventOf(objectRecord(0, "o0")));
    for (int32_t t = 0; t < 10; ++t) hub.apply(eventOf(coordinateRecord(t, 0, 1.0f)));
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
    tiny.apply(eventOf(coordinateRecord(0, 0, 1.0f)));
    tiny.endOfBatch();
    tiny.endOfBatch();
    EXPECT_EQ(typesOf(drain(tiny, tiny.join())),
              (std::vector<std::string>{"hello", "init", "frame"}));
}

TEST_F(HubHistoryTest, NewRunSendsResetAndLateBrowsersSeeOnlyTheNewRun) {
    FeedHub::ClientId watching = hub.join();
    announce(1);
    step(0, 1);
    hub.apply(view::RunEnded{});
    hub.apply(view::RunStarted{2});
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
    hub.apply(view::RunStarted{1});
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
    hub.apply(view::RunEnded{});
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
    std::string script;  // f: push frame, k: push kept, w: start write, d: finish write
    std::string left;    // what is still queued, in order, after the script
    uint64_t dropped;
};

class MailboxDrop : public ::testing::TestWithParam<MailboxCase> {};

TEST_P(MailboxDrop, KeepsTheRightMessages) {
    view::Mailbox box(2);
    int serial = 0;
    for (char op : GetParam().script) {
        std::string text = std::string(1, op == 'k' ? 'K' : 'F') + std::to_string(serial++);
        if (op == 'f') box.pushFrame(std::make_shared<const std::string>(text));
        if (op == 'k') box.pushKept(std::make_shared<const std::string>(text));
        if (op == 'w') box.startWrite();
        if (op == 'd') box.finishWrite();
    }
    std::string left;
    while (!box.empty()) {
        left += *box.startWrite() + " ";
        box.finishWrite();
    }
    EXPECT_EQ(left, GetParam().left);
    EXPECT_EQ(box.droppedFrames(), GetParam().dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Policy, MailboxDrop,
    ::testing::Values(MailboxCase{"within the limit", "ff", "F0 F1 ", 0},
                      MailboxCase{"oldest frame goes", "fff", "F1 F2 ", 1},
                      MailboxCase{"kept messages never go", "kfkfff", "K0 K2 F4 F5 ", 2},
                      MailboxCase{"frame in flight stays", "fwff", "F0 F3 ", 1},
                      MailboxCase{"written frame frees its place", "fwdff", "F3 F4 ", 0}),
    [](const ::testing::TestParamInfo<MailboxCase>& info) {
        std::string name = info.param.label;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace

namespace {

// The receive thread's hand-over: order kept across the split into
// coordinates and other events, coordinates beyond the bound dropped.
TEST(RecordInboxOrder, ReplaysEventsAsTheyCameAndDropsOnlyCoordinatesBeyondTheBound) {
    view::RecordInbox inbox(3);
    inbox.push(view::RunStarted{1});
    for (int32_t t : {10, 20}) inbox.push(eventOf(coordinateRecord(t, 0, 0)));
    inbox.push(eventOf(objectRecord(4, "late")));
    for (int32_t t : {30, 40, 50}) inbox.push(eventOf(coordinateRecord(t, 0, 0)));
    inbox.push(view::RunEnded{});

    view::InboxBatch batch;
    inbox.takeAll(batch);
    std::string order;
    batch.replay([&](const view::FeedEvent& event) {
        if (std::holds_alternative<view::RunStarted>(event)) order += "start ";
        if (auto* sample = std::get_if<view::CoordinateSample>(&event))
            order += std::to_string(sample->time) + " ";
        if (std::holds_alternative<view::ObjectInfo>(event)) order += "object ";
        if (std::holds_alternative<view::RunEnded>(event)) order += "end";
    });
    EXPECT_EQ(order, "start 10 20 object 30 end");
    EXPECT_EQ(inbox.droppedSamples(), 2u);

    inbox.push(eventOf(coordinateRecord(60, 0, 0)));  // the bound is per hand-over
    inbox.takeAll(batch);
    EXPECT_EQ(batch.size(), 1u);
}

}  // namespace
