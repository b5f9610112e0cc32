// The receive thread's hand-over: order kept across the split into coordinates
// and other events; repeats replace what they describe; past a bound events are
// dropped and counted, whatever floods it.
#include <gtest/gtest.h>

#include <sstream>

#include "RecordBuilders.h"
#include "tools/outlets/RecordInbox.h"

namespace tools = wenlox::tools;

namespace {

using wenlox::test::coordinateRecord;
using wenlox::test::eventOf;
using wenlox::test::objectRecord;
using wenlox::test::simulationRecord;

template <class Record>
tools::FeedEvent eventOn(const Record& record, int connection) {
    tools::FeedEvent event;
    tools::eventFromRecord(record, &event, connection);
    return event;
}

// A script of words: "start", "end", "sim:NAME", "obj:INDEX:NAME", or a
// coordinate's time, each with "C@" before it for an event of connection C.
// Replayed events are written the same way.
void pushScript(tools::RecordInbox& inbox, const std::string& script) {
    std::istringstream words(script);
    std::string word;
    while (words >> word) {
        int connection = 0;
        if (std::size_t at = word.find('@'); at != std::string::npos) {
            connection = std::stoi(word.substr(0, at));
            word = word.substr(at + 1);
        }
        if (word == "start") {
            inbox.push(tools::RunStarted{connection});
        } else if (word == "end") {
            inbox.push(tools::RunEnded{connection});
        } else if (word.rfind("sim:", 0) == 0) {
            inbox.push(eventOn(simulationRecord(word.substr(4), 2), connection));
        } else if (word.rfind("obj:", 0) == 0) {
            std::size_t colon = word.find(':', 4);
            inbox.push(
                eventOn(objectRecord(std::stoi(word.substr(4, colon - 4)), word.substr(colon + 1)),
                        connection));
        } else {
            inbox.push(eventOn(coordinateRecord(std::stoi(word), 0, {0}), connection));
        }
    }
}

std::string replayed(const tools::InboxBatch& batch) {
    std::string order;
    batch.replay([&](const tools::FeedEvent& event) {
        if (!order.empty()) order += ' ';
        if (const int connection = tools::connectionOf(event); connection != 0)
            order += std::to_string(connection) + "@";
        if (std::holds_alternative<tools::RunStarted>(event)) order += "start";
        if (std::holds_alternative<tools::RunEnded>(event)) order += "end";
        if (auto* simulation = std::get_if<tools::SimulationInfo>(&event))
            order += "sim:" + simulation->name;
        if (auto* object = std::get_if<tools::ObjectInfo>(&event))
            order += "obj:" + std::to_string(object->index) + ":" + object->objectName;
        if (auto* sample = std::get_if<tools::CoordinateSample>(&event))
            order += std::to_string(sample->time);
        return true;
    });
    return order;
}

struct InboxCase {
    const char* label;
    tools::InboxLimits limits;
    std::string pushed;
    std::string handedOver;
    uint64_t droppedSamples;
    uint64_t droppedRecords;
};

class InboxPolicy : public ::testing::TestWithParam<InboxCase> {};

TEST_P(InboxPolicy, HandsOverWhatTheBoundsAndRepeatsLeave) {
    const InboxCase& c = GetParam();
    tools::RecordInbox inbox(c.limits);
    pushScript(inbox, c.pushed);
    tools::InboxBatch batch;
    inbox.takeAll(batch);
    EXPECT_EQ(replayed(batch), c.handedOver);
    EXPECT_EQ(inbox.dropped().samples, c.droppedSamples);
    EXPECT_EQ(inbox.dropped().controls, c.droppedRecords);
}

const tools::InboxLimits kRoomy{};
const tools::InboxLimits kThreeSamples{3, 4096, 1u << 20};
const tools::InboxLimits kTwoRecords{100, 2, 1u << 20};
// Room for a few coordinates (36 bytes each) and nothing larger.
const tools::InboxLimits kFewBytes{100, 100, 4 * sizeof(tools::CoordinateSample)};

INSTANTIATE_TEST_SUITE_P(
    Table, InboxPolicy,
    ::testing::Values(
        InboxCase{"order kept and coordinates past the bound dropped", kThreeSamples,
                  "start 10 20 obj:4:late 30 40 50 end", "start 10 20 obj:4:late 30 end", 2, 0},
        InboxCase{"a repeated object replaces the first in its place", kRoomy,
                  "start sim:a obj:1:x 10 obj:1:y obj:2:z obj:1:w",
                  "start sim:a obj:1:w 10 obj:2:z", 0, 0},
        InboxCase{"a simulation with nothing shown yet replaces the one before and its objects",
                  kRoomy, "start sim:a obj:0:x sim:b obj:1:y sim:c", "start sim:c", 0, 0},
        InboxCase{"a simulation after coordinates starts a run of its own", kRoomy,
                  "sim:a obj:0:x 10 sim:b obj:0:x", "sim:a obj:0:x 10 sim:b obj:0:x", 0, 0},
        InboxCase{"a new connection is a new run: its records replace nothing", kRoomy,
                  "start sim:a obj:0:x end start sim:a obj:0:y end",
                  "start sim:a obj:0:x end start sim:a obj:0:y end", 0, 0},
        InboxCase{"records past the bound are dropped, run markers are not", kTwoRecords,
                  "start sim:a obj:0:x obj:1:y 10 obj:2:z end start", "start sim:a 10 end start", 0,
                  3},
        InboxCase{"each connection's repeated objects replace only its own", kRoomy,
                  "1@start 2@start 1@sim:a 2@sim:b 1@obj:0:x 2@obj:0:y 1@obj:0:w 2@10 2@obj:0:v",
                  "1@start 2@start 1@sim:a 2@sim:b 1@obj:0:w 2@obj:0:v 2@10", 0, 0},
        InboxCase{"a repeated simulation drops its own connection's records, and the others "
                  "still replace in their places",
                  kRoomy, "1@sim:a 2@sim:b 1@obj:0:x 2@obj:0:y 1@sim:c 2@obj:0:z 1@obj:1:q",
                  "2@sim:b 2@obj:0:z 1@sim:c 1@obj:1:q", 0, 0},
        InboxCase{"another connection's coordinates leave a simulation replaceable", kRoomy,
                  "1@sim:a 2@10 1@sim:b", "2@10 1@sim:b", 0, 0},
        InboxCase{"a coordinate of its own connection starts a run of its own", kRoomy,
                  "1@sim:a 1@10 2@sim:x 1@sim:b", "1@sim:a 1@10 2@sim:x 1@sim:b", 0, 0},
        InboxCase{"the bounds hold for all connections together", kTwoRecords,
                  "1@sim:a 2@sim:b 1@obj:0:x 2@obj:0:y 1@10", "1@sim:a 2@sim:b 1@10", 0, 2},
        InboxCase{"the byte bound holds for every kind", kFewBytes, "10 20 30 40 50 obj:0:x",
                  "10 20 30 40", 1, 1}),
    [](const ::testing::TestParamInfo<InboxCase>& info) {
        std::string name = info.param.label;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(InboxFlood, AMillionObjectAndSimulationRecordsLeaveOneOfEach) {
    tools::RecordInbox inbox;
    inbox.push(tools::RunStarted{1});
    for (int i = 0; i < 1000000; ++i) {
        if (i % 1000 == 0) inbox.push(eventOf(simulationRecord("flood", 255)));
        inbox.push(eventOf(objectRecord(i % 7, "o" + std::to_string(i))));
    }
    tools::InboxBatch batch;
    inbox.takeAll(batch);
    EXPECT_EQ(batch.size(), 1u + 1u + 7u);
    EXPECT_EQ(inbox.dropped().controls, 0u);
}

TEST(InboxHandOver, BoundsAndReplacementsStartAfreshWithEachHandOver) {
    tools::RecordInbox inbox(kThreeSamples);
    tools::InboxBatch batch;
    pushScript(inbox, "sim:a 10 20 30 40");
    inbox.takeAll(batch);
    pushScript(inbox, "sim:b 50");
    inbox.takeAll(batch);
    EXPECT_EQ(replayed(batch), "sim:b 50");
}

}  // namespace

namespace {

std::string replayedAll(const tools::InboxBatches& batches) {
    std::string all;
    for (const auto& batch : batches) all += (all.empty() ? "" : " | ") + replayed(*batch);
    return all;
}

// The view and the feed read one inbox: each is given every hand-over, in order,
// and one that has not taken its share yet holds the bound for both.
TEST(InboxReaders, EveryReaderIsGivenEveryHandOverOnce) {
    tools::RecordInbox inbox;
    const tools::RecordInbox::Reader first = 0;
    const tools::RecordInbox::Reader second = inbox.addReader();
    tools::InboxBatches firstBatches, secondBatches;
    pushScript(inbox, "sim:a 10");
    inbox.takeAll(first, firstBatches);
    pushScript(inbox, "20");
    inbox.takeAll(first, firstBatches);
    inbox.takeAll(second, secondBatches);
    EXPECT_EQ(replayedAll(firstBatches), "20");
    EXPECT_EQ(replayedAll(secondBatches), "sim:a 10 | 20");
    EXPECT_EQ(secondBatches.back(), firstBatches.back()) << "shared, not copied";
    inbox.takeAll(second, secondBatches);
    EXPECT_TRUE(secondBatches.empty());
    // A reader that joins later starts with what comes next.
    pushScript(inbox, "30");
    const tools::RecordInbox::Reader late = inbox.addReader();
    pushScript(inbox, "40");
    tools::InboxBatches lateBatches;
    inbox.takeAll(late, lateBatches);
    inbox.takeAll(first, firstBatches);
    EXPECT_EQ(replayedAll(lateBatches), "40");
    EXPECT_EQ(replayedAll(firstBatches), "30 | 40");
}

TEST(InboxReaders, AHandOverCountsAgainstTheBoundUntilEveryReaderHasIt) {
    tools::RecordInbox inbox(kFewBytes);
    const tools::RecordInbox::Reader second = inbox.addReader();
    tools::InboxBatches batches;
    pushScript(inbox, "10 20 30 40");
    inbox.takeAll(0, batches);
    pushScript(inbox, "50");
    EXPECT_EQ(inbox.dropped().samples, 1u);
    inbox.takeAll(second, batches);
    pushScript(inbox, "60");
    inbox.takeAll(0, batches);
    EXPECT_EQ(replayedAll(batches), "60");
    EXPECT_EQ(inbox.dropped().samples, 1u);
}

}  // namespace
