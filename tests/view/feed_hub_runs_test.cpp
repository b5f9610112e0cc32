// The hub with runs of several connections side by side: every message names
// its run, each run numbers its own frames, a late browser gets every run
// held, and one history bound holds across them all.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "RecordBuilders.h"
#include "tools/view/FeedHub.h"

namespace tools = wenlox::tools;
namespace view = wenlox::tools::view;

namespace {

using nlohmann::json;
using view::FeedHub;

template <class Record>
tools::FeedEvent eventOn(const Record& record, int connection) {
    tools::FeedEvent event;
    tools::eventFromRecord(record, &event, connection);
    return event;
}

std::vector<json> drain(FeedHub& hub, FeedHub::ClientId client) {
    std::vector<json> messages;
    view::Mailbox* box = hub.mailbox(client);
    while (!box->empty()) {
        messages.push_back(json::parse(*box->startWrite()));
        box->finishWrite();
    }
    return messages;
}

// Runs of connections 1 (simulation "a", objects 0 and 1) and 2 ("b", object
// 0), started in that order.
class SideBySide : public ::testing::Test {
protected:
    explicit SideBySide(view::FeedLimits limits = {})
        : hub(view::FeedMode::live, limits, nullptr) {}

    void start(int connection, const std::string& name, int objects) {
        hub.apply(tools::RunStarted{connection});
        hub.apply(eventOn(wenlox::test::simulationRecord(name, objects), connection));
        for (int i = 0; i < objects; ++i)
            hub.apply(eventOn(wenlox::test::objectRecord(i, name + std::to_string(i)), connection));
    }
    void sample(int connection, int32_t time, int index, float x) {
        hub.apply(eventOn(wenlox::test::coordinateRecord(time, index, {x}), connection));
    }
    void flush() {
        hub.endOfBatch();
        hub.endOfBatch();
    }

    FeedHub hub;
};

TEST_F(SideBySide, InterleavedRunsEachGetTheirOwnNumberFramesAndObjects) {
    FeedHub::ClientId browser = hub.join();
    start(1, "a", 2);
    start(2, "b", 1);
    for (int32_t t = 0; t < 5; ++t) {
        sample(1, t * 10, 0, 100.0f + t);
        sample(2, t * 7, 0, 200.0f + t);
        sample(1, t * 10, 1, 150.0f + t);
    }
    hub.apply(tools::RunEnded{2});
    hub.apply(tools::RunEnded{1});
    flush();

    std::map<uint64_t, std::string> names;
    std::map<uint64_t, std::vector<json>> frames;
    std::map<uint64_t, uint64_t> ends;
    for (const json& message : drain(hub, browser)) {
        if (message["type"] == "init") names[message["run"]] = message["simulation"]["name"];
        if (message["type"] == "frame") frames[message["run"]].push_back(message);
        if (message["type"] == "end") ends[message["run"]] = message["records"];
    }
    ASSERT_EQ(names, (std::map<uint64_t, std::string>{{1, "a"}, {2, "b"}}));
    EXPECT_EQ(ends, (std::map<uint64_t, uint64_t>{{1, 1 + 2 + 10}, {2, 1 + 1 + 5}}));
    ASSERT_EQ(frames[1].size(), 5u);
    ASSERT_EQ(frames[2].size(), 5u);
    for (uint64_t run : {1, 2}) {
        const float base = run == 1 ? 100.0f : 200.0f;
        const int32_t step = run == 1 ? 10 : 7;
        for (std::size_t k = 0; k < 5; ++k) {
            const json& frame = frames[run][k];
            EXPECT_EQ(frame["seq"], k) << "run " << run;
            EXPECT_EQ(frame["time"], static_cast<int32_t>(k) * step) << "run " << run;
            EXPECT_EQ(frame["objects"].size(), run == 1 ? 2u : 1u) << "run " << run;
            EXPECT_EQ(frame["objects"][0]["values"][0], base + static_cast<float>(k));
        }
    }
    EXPECT_EQ(hub.framesSent(), 10u);
}

TEST_F(SideBySide, OneRunEndingLeavesTheOtherLiveAndHeldForLateBrowsers) {
    start(1, "a", 1);
    start(2, "b", 1);
    sample(1, 0, 0, 1);
    sample(2, 0, 0, 2);
    hub.apply(tools::RunEnded{2});
    sample(1, 10, 0, 1);
    flush();
    std::vector<json> late = drain(hub, hub.join());
    std::vector<std::string> seen;
    for (const json& message : late)
        seen.push_back(message["type"].get<std::string>() +
                       (message.contains("run") ? std::to_string(message["run"].get<int>()) : ""));
    EXPECT_EQ(seen, (std::vector<std::string>{"hello", "init1", "frame1", "frame1", "init2",
                                              "frame2", "end2"}));

    // A run that starts now lets go of the one that ended, and says so.
    FeedHub::ClientId watching = hub.join();
    drain(hub, watching);
    start(3, "c", 1);
    sample(3, 0, 0, 3);
    sample(1, 20, 0, 1);
    flush();
    std::vector<json> after = drain(hub, watching);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], json({{"type", "reset"}, {"run", 2}, {"held", {1}}}));
    EXPECT_EQ(hub.heldRuns(), (std::vector<uint64_t>{1, 3}));
    bool runOneGoesOn = false;
    for (const json& message : after)
        runOneGoesOn |= message["type"] == "frame" && message["run"] == 1 && message["seq"] == 2;
    EXPECT_TRUE(runOneGoesOn);
}

TEST_F(SideBySide, ASecondSimulationOfOneConnectionReplacesOnlyItsRun) {
    start(1, "a", 1);
    start(2, "b", 1);
    sample(1, 0, 0, 1);
    sample(2, 0, 0, 2);
    flush();
    FeedHub::ClientId watching = hub.join();
    drain(hub, watching);
    // The same connection (a recording of several runs) begins another.
    hub.apply(eventOn(wenlox::test::simulationRecord("again", 1), 1));
    hub.apply(eventOn(wenlox::test::objectRecord(0, "again0"), 1));
    sample(2, 10, 0, 2);
    flush();
    std::vector<json> after = drain(hub, watching);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], json({{"type", "reset"}, {"run", 1}, {"held", {2}}}));
    EXPECT_EQ(after[1]["type"], "init");
    EXPECT_EQ(after[1]["run"], 3);
    EXPECT_EQ(after[2]["run"], 2);
    EXPECT_EQ(after[2]["seq"], 1);
}

// Frames of one sample each, at three-digit times, are all of one size; the
// history bound is given in frames of that size.
std::size_t frameBytes() {
    tools::CoordinateSample sample;
    sample.values[0] = 1.0f;
    return view::frameMessage(0, 100, {sample}, 1).size();
}

struct HistoryCase {
    const char* label;
    int32_t historyMs;
    std::size_t frames;  // the byte bound, in frames
    std::string script;  // "a100": a sample of connection 1 at 100 ms, "b": 2, "-b": 2 ends
    std::string late;    // a late browser's runs: "A" init, "^" cut, "a100" frame, "." end
};

class HistoryBound : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryBound, LateBrowserGetsWhatTheBoundsLeave) {
    const HistoryCase& c = GetParam();
    FeedHub hub(view::FeedMode::live, view::FeedLimits{c.historyMs, c.frames * frameBytes(), 512},
                nullptr);
    for (int connection : {1, 2}) {
        hub.apply(tools::RunStarted{connection});
        const std::string name(1, static_cast<char>('a' + connection - 1));
        hub.apply(eventOn(wenlox::test::simulationRecord(name, 1), connection));
        hub.apply(eventOn(wenlox::test::objectRecord(0, name), connection));
    }
    std::istringstream words(c.script);
    std::string word;
    while (words >> word) {
        if (word[0] == '-') {
            hub.apply(tools::RunEnded{word[1] - 'a' + 1});
            continue;
        }
        hub.apply(eventOn(wenlox::test::coordinateRecord(std::stoi(word.substr(1)), 0, {1.0f}),
                          word[0] - 'a' + 1));
    }
    hub.endOfBatch();
    hub.endOfBatch();
    std::string late;
    const std::string letters = " ab";
    std::vector<json> messages = drain(hub, hub.join());
    for (const json& message : messages) {
        if (message["type"] == "hello") continue;
        const char letter = letters[message["run"].get<std::size_t>()];
        if (!late.empty()) late += ' ';
        if (message["type"] == "init") late += static_cast<char>(std::toupper(letter));
        if (message["type"] == "history") late += '^';
        if (message["type"] == "frame") late += letter + std::to_string(message["time"].get<int>());
        if (message["type"] == "end") late += '.';
    }
    EXPECT_EQ(late, c.late);
    EXPECT_LE(hub.historyBytes(), std::max<std::size_t>(c.frames, 2) * frameBytes());
}

INSTANTIATE_TEST_SUITE_P(
    AcrossRuns, HistoryBound,
    ::testing::Values(HistoryCase{"the oldest frames of all runs go first", 600000, 3,
                                  "a100 b100 a200 b200 a300", "A ^ a200 a300 B ^ b200"},
                      HistoryCase{"the newest frame of each live run stays", 600000, 1,
                                  "a100 b100 a200 a300", "A ^ a300 B b100"},
                      HistoryCase{"a run that ended may lose all its frames", 600000, 2,
                                  "a100 b100 -b a200 a300", "A ^ a200 a300 B ^ ."},
                      HistoryCase{"each run's window of simulated time is its own", 100, 100,
                                  "a100 b900 a200 a300", "A ^ a200 a300 B b900"}),
    [](const ::testing::TestParamInfo<HistoryCase>& info) {
        std::string name = info.param.label;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
