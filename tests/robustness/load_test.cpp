// The most the block allows: 256 blocks in one model, each at the fastest rate
// it accepts (255 samples per second; a shorter period is refused by its
// parameter check), over one shared connection, with every record counted and
// checked at the viewer. One block more is refused clearly.
#include <gtest/gtest.h>

#include <string>

#include "BlockRun.h"
#include "StreamCheck.h"
#include "ViewerStandIn.h"
#include "tests/support/platform/BuildTarget.h"

namespace {

using namespace robustness;
using namespace std::chrono_literals;

const double kFastestPeriod = 1.0 / 255.0;

// Simulated seconds. Under Wine a send costs about 90 us instead of 4: the
// Windows build streams one second.
const int kSeconds = wenlox::test::kWindowsBuild ? 1 : 10;

// Natively 10 s of simulated time: 256 x 2551 coordinate records, about 26 MB.
TEST(Load, TwoHundredFiftySixBlocksDeliverEveryRecordInOrder) {
    const int blocks = 256;
    const double stopTime = kSeconds;
    const int64_t hits = 255 * kSeconds + 1;
    StreamCheck check(blocks);
    ViewerStandIn viewer({}, std::ref(check));
    ASSERT_NE(0, viewer.port());

    const BlockRunOutcome outcome =
        runBlocks(streamingModel(blocks, kFastestPeriod, stopTime, "127.0.0.1", viewer.port()));

    ASSERT_TRUE(outcome.result.ok) << outcome.result.error;
    EXPECT_DOUBLE_EQ(stopTime, outcome.result.lastTime);
    ASSERT_TRUE(viewer.waitUntilDone(60s));
    EXPECT_EQ("", viewer.problem());
    check.checkTimes(outcome.result.stepSize);
    EXPECT_EQ("", check.problem());
    EXPECT_EQ(hits, check.hitsSeen());
    EXPECT_EQ(recordsOfRun(blocks, hits), viewer.records());
    EXPECT_EQ(60 + 156 * blocks + 40 * blocks * hits, viewer.bytes());
    EXPECT_EQ("", outcome.standardOutput);
}

TEST(Load, TwoHundredFiftySeventhBlockIsRefusedByName) {
    ViewerStandIn viewer({}, [](const SimData&) {});
    const BlockRunOutcome outcome =
        runBlocks(streamingModel(257, 0.1, 1, "127.0.0.1", viewer.port()));

    EXPECT_FALSE(outcome.result.ok);
    EXPECT_EQ(256, outcome.result.errorBlock);
    EXPECT_NE(std::string::npos, outcome.result.error.find("block 256 (object256)"))
        << outcome.result.error;
    EXPECT_NE(std::string::npos, outcome.result.error.find("Number of blocks must not exceed 256"))
        << outcome.result.error;
    // Refused while registering: nothing was started, so nothing connected.
    for (const auto& block : outcome.result.blocks) EXPECT_FALSE(block.started) << block.path;
    EXPECT_EQ(0, viewer.records());
}

}  // namespace
