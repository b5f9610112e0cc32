// The block's run when the viewer misbehaves or cannot be reached: the run goes
// on to its stop time, failures are reported by the transport, and nothing is
// lost that the connection could still carry. Each run is bounded (a few
// hundred thousand records at most) and talks to loopback only.
#include <gtest/gtest.h>

#include <string>

#include "BlockRun.h"
#include "StreamCheck.h"
#include "ViewerStandIn.h"
#include "tests/support/platform/BuildTarget.h"

namespace {

using namespace robustness;
using namespace std::chrono_literals;
using Fault = ViewerStandIn::Fault;

const char kSendError[] = "error in sending data (";
// The fastest rate a block accepts: 255 samples per second.
const double kFastestPeriod = 1.0 / 255.0;

// Simulated seconds of the runs against a leaving and a stalling viewer. Under
// Wine a send costs about 90 us instead of 4, so the Windows build runs shorter
// streams: still well beyond what Wine's socket buffers hold (about 3 MB).
const int kLeavingViewerSeconds = wenlox::test::kWindowsBuild ? 2 : 100;
const int kStallingViewerSeconds = wenlox::test::kWindowsBuild ? 25 : 80;

int64_t hitsWithin(int seconds) { return 255 * static_cast<int64_t>(seconds) + 1; }

// Every block had all its hits, up to the stop time.
void expectRanToStopTime(const BlockRunOutcome& outcome, double stopTime, int64_t hitsPerBlock) {
    ASSERT_TRUE(outcome.result.ok) << outcome.result.error;
    EXPECT_FALSE(outcome.result.interrupted);
    EXPECT_DOUBLE_EQ(stopTime, outcome.result.lastTime);
    for (const auto& block : outcome.result.blocks) {
        EXPECT_EQ(hitsPerBlock, static_cast<int64_t>(block.hits)) << block.path;
        EXPECT_TRUE(block.terminated) << block.path;
    }
}

struct LeavingViewer {
    const char* name;
    Fault fault;
};

class ViewerLeaves : public ::testing::TestWithParam<LeavingViewer> {};

// The viewer leaves after the start records and one hit, with most of the run
// still to come, so later sends must fail.
TEST_P(ViewerLeaves, LaterSendsAreReportedAndTheRunReachesItsStopTime) {
    const int blocks = 16;
    const double stopTime = kLeavingViewerSeconds;
    const int64_t hits = hitsWithin(kLeavingViewerSeconds);
    const int64_t leavesAfter = 1 + blocks + blocks;
    StreamCheck check(blocks);
    ViewerStandIn viewer({GetParam().fault, leavesAfter, 0}, std::ref(check));
    ASSERT_NE(0, viewer.port());

    const BlockRunOutcome outcome =
        runBlocks(streamingModel(blocks, kFastestPeriod, stopTime, "127.0.0.1", viewer.port()));

    expectRanToStopTime(outcome, stopTime, hits);
    ASSERT_TRUE(viewer.waitUntilDone(10s));
    EXPECT_EQ("", viewer.problem());
    EXPECT_EQ("", check.problem());
    EXPECT_EQ(leavesAfter, viewer.records());
    const int64_t failures = occurrences(outcome.standardOutput, kSendError);
    const int64_t total = recordsOfRun(blocks, hits);
    EXPECT_GT(failures, 0);
    EXPECT_LE(failures, total - leavesAfter);
    // Every failure names the lost connection, nothing else.
    EXPECT_EQ(failures, occurrences(outcome.standardOutput, "error in sending data (10054)\n"));
}

INSTANTIATE_TEST_SUITE_P(Faults, ViewerLeaves,
                         ::testing::Values(LeavingViewer{"GoesAway", Fault::goesAway},
                                           LeavingViewer{"ResetsTheConnection", Fault::resets}),
                         [](const ::testing::TestParamInfo<LeavingViewer>& info) {
                             return std::string(info.param.name);
                         });

// The viewer stops reading for a while with far more still to come than both
// socket buffers hold (13 MB; 4 MB under Wine): the blocks wait in their
// sends, and once it reads again every record arrives, in order.
TEST(ViewerStalls, TheSenderWaitsAndEveryRecordArrivesInOrder) {
    const int blocks = 16;
    const double stopTime = kStallingViewerSeconds;
    const int64_t hits = hitsWithin(kStallingViewerSeconds);
    const int stallMs = 500;
    StreamCheck check(blocks);
    ViewerStandIn viewer({Fault::stalls, 1000, stallMs}, std::ref(check));
    ASSERT_NE(0, viewer.port());

    const BlockRunOutcome outcome =
        runBlocks(streamingModel(blocks, kFastestPeriod, stopTime, "127.0.0.1", viewer.port()));

    expectRanToStopTime(outcome, stopTime, hits);
    ASSERT_TRUE(viewer.waitUntilDone(30s));
    EXPECT_EQ("", viewer.problem());
    check.checkTimes(outcome.result.stepSize);
    EXPECT_EQ("", check.problem());
    EXPECT_EQ(recordsOfRun(blocks, hits), viewer.records());
    EXPECT_EQ(0, occurrences(outcome.standardOutput, kSendError));
    // The run could not end before the viewer read again: the sends waited.
    EXPECT_GE(outcome.wallSeconds, stallMs / 1000.0);
}

struct UnreachableViewer {
    const char* name;
    std::string host;
    bool refusedPort;
};

class ViewerUnreachable : public ::testing::TestWithParam<UnreachableViewer> {};

// No connection: the first block says so, and every record of the run is
// reported as not sent, one line each; the run still reaches its stop time.
TEST_P(ViewerUnreachable, EveryRecordIsReportedAndTheRunReachesItsStopTime) {
    const int blocks = 3;
    const int64_t hits = 11;
    const int port = GetParam().refusedPort ? refusedPort() : 5005;
    const BlockRunOutcome outcome =
        runBlocks(streamingModel(blocks, 0.1, 1, GetParam().host, port));

    expectRanToStopTime(outcome, 1, hits);
    EXPECT_NE(std::string::npos,
              outcome.commandWindow.find("Connecting to " + GetParam().host + ":" +
                                         std::to_string(port) + "... failed\n"))
        << outcome.commandWindow;
    EXPECT_NE(std::string::npos,
              outcome.commandWindow.find("Warning: Connection to visualization computer failed."));
    // The first block sends nothing after a failed connect; the others send their
    // object records, and every block its coordinates, all into no socket.
    const int64_t unsent = (blocks - 1) + blocks * hits;
    EXPECT_EQ(unsent, occurrences(outcome.standardOutput, kSendError)) << outcome.standardOutput;
    EXPECT_EQ(unsent, occurrences(outcome.standardOutput, "error in sending data (10038)\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ViewerUnreachable,
    ::testing::Values(UnreachableViewer{"PortRefused", "127.0.0.1", true},
                      // Malformed, so the resolver rejects it without asking any server.
                      UnreachableViewer{"NameDoesNotResolve", "a..b", false}),
    [](const ::testing::TestParamInfo<UnreachableViewer>& info) {
        return std::string(info.param.name);
    });

}  // namespace
