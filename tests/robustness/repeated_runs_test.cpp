// MATLAB keeps a MEX file loaded and runs model after model in one process:
// 1,000 runs must leave no memory and no descriptor behind, whether the viewer
// is there, refuses the connection, or its name does not resolve.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BlockRun.h"
#include "ProcessResources.h"
#include "StreamCheck.h"
#include "ViewerStandIn.h"

namespace {

using namespace robustness;
using namespace std::chrono_literals;

const int kRuns = 1000;
const int kWarmUpRuns = 10;
const int kBlocks = 2;
const int64_t kHits = 6;  // period 0.1 up to 0.5 s
// Allocator bookkeeping may move by a little (the suite runs with glibc's
// thread caches off, see CMakeLists.txt); a leak of one record per run would
// be 40 kB, of one connection buffer per run 64 MB.
const int64_t kHeapSlackBytes = 16 * 1024;

enum class Viewer { present, refusesConnection, nameDoesNotResolve };

struct RepeatedCase {
    const char* name;
    Viewer viewer;
};

// One run; with a viewer present, its whole stream is checked.
void runOnce(Viewer viewer) {
    std::unique_ptr<StreamCheck> check;
    std::unique_ptr<ViewerStandIn> standIn;
    std::string host = "127.0.0.1";
    int port = 0;
    switch (viewer) {
    case Viewer::present:
        check.reset(new StreamCheck(kBlocks));
        standIn.reset(new ViewerStandIn({}, std::ref(*check)));
        port = standIn->port();
        break;
    case Viewer::refusesConnection:
        port = refusedPort();
        break;
    case Viewer::nameDoesNotResolve:
        host = "a..b";
        port = 5005;
        break;
    }
    const BlockRunOutcome outcome = runBlocks(streamingModel(kBlocks, 0.1, 0.5, host, port), false);
    ASSERT_TRUE(outcome.result.ok) << outcome.result.error;
    if (standIn) {
        ASSERT_TRUE(standIn->waitUntilDone(10s));
        ASSERT_EQ("", standIn->problem());
        ASSERT_EQ("", check->problem());
        ASSERT_EQ(recordsOfRun(kBlocks, kHits), standIn->records());
    }
}

class RepeatedRuns : public ::testing::TestWithParam<RepeatedCase> {};

TEST_P(RepeatedRuns, LeaveNoMemoryAndNoDescriptorBehind) {
    // The transport's lines of failed runs would fill the log; they are tested
    // elsewhere.
    ::testing::internal::CaptureStdout();
    // The first runs settle what stays for the life of the process (the loaded
    // module, the resolver, the allocator's arenas).
    for (int run = 0; run < kWarmUpRuns; ++run) {
        runOnce(GetParam().viewer);
        if (::testing::Test::HasFatalFailure()) break;
    }
    const std::optional<int64_t> heapBefore = heapBytesInUse();
    const std::optional<int64_t> descriptorsBefore = openDescriptors();
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        runOnce(GetParam().viewer);
        if (::testing::Test::HasFatalFailure()) break;
    }
    const std::optional<int64_t> heapAfter = heapBytesInUse();
    const std::optional<int64_t> descriptorsAfter = openDescriptors();
    ::testing::internal::GetCapturedStdout();

    if (descriptorsBefore && descriptorsAfter) {
        EXPECT_EQ(*descriptorsBefore, *descriptorsAfter);
    }
    if (heapBefore && heapAfter) {
        EXPECT_LE(*heapAfter - *heapBefore, kHeapSlackBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Viewers, RepeatedRuns,
    ::testing::Values(RepeatedCase{"ViewerPresent", Viewer::present},
                      RepeatedCase{"ConnectionRefused", Viewer::refusesConnection},
                      RepeatedCase{"NameDoesNotResolve", Viewer::nameDoesNotResolve}),
    [](const ::testing::TestParamInfo<RepeatedCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
