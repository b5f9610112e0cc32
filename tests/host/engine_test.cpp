#include <chrono>
#include <cmath>
#include <fstream>

#include "RecorderFixture.h"
#include "host/engine/HostError.h"
#include "tests/support/platform/BuildTarget.h"

namespace wenlox::host::test {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string A = "block 0 (a)", B = "block 1 (b)", C = "block 2 (c)";

std::vector<double> stepTimes(double step, std::vector<int> steps) {
    std::vector<double> times;
    for (int n : steps) times.push_back(n * step);
    return times;
}

class EngineTest : public ::testing::Test {
protected:
    std::shared_ptr<MexModule> module = recorderModule();
};

// Each line cut to the block's path and the callback's name.
std::vector<std::string> callbacks(const Recorded& run) {
    std::vector<std::string> names;
    for (const std::string& line : run.lines) {
        size_t afterPath = line.find(") ") + 2;
        names.push_back(line.substr(0, line.find(' ', afterPath)));
    }
    return names;
}

TEST_F(EngineTest, CallsEveryCallbackInSimulinkOrder) {
    Recorded run = runRecorded(*module, recorderModel(0.1, {{"a"}, {"b"}}));
    ASSERT_TRUE(run.result.ok) << run.result.error;
    EXPECT_THAT(
        callbacks(run),
        ElementsAre(A + " sizes", A + " check", B + " sizes", B + " check", A + " sampletimes",
                    B + " sampletimes", A + " start", B + " start", A + " outputs", B + " outputs",
                    A + " outputs", B + " outputs", A + " terminate", B + " terminate"));
}

TEST_F(EngineTest, ReportsWhatTheBlockDeclared) {
    Model model =
        recorderModel(0.2, {{"a",
                             0.1,
                             0,
                             "",
                             0,
                             DYNAMICALLY_SIZED,
                             DYNAMICALLY_SIZED,
                             {Source::constant(1), Source::constant(2), Source::clock()}}});
    BlockConditions earlierRule;
    earlierRule.flagWordBeforeRegistration = 0x1001;
    Recorded run = runRecorded(*module, model, {}, {earlierRule});
    ASSERT_TRUE(run.result.ok) << run.result.error;
    const BlockReport& report = run.result.blocks[0];
    EXPECT_EQ(report.declaredParameters, 6);
    EXPECT_THAT(report.inputWidths, ElementsAre(3));
    EXPECT_THAT(report.outputWidths, ElementsAre(3));  // dynamically sized: the input's width
    EXPECT_THAT(report.lastOutput, ElementsAre(2 * 0.1, 2 * 0.1, 2 * 0.1));
    EXPECT_EQ(report.pwork, 1);
    EXPECT_EQ(report.flags, 0x0801u);  // the rule replaced, bit 0 kept
    EXPECT_EQ(report.hits, 3u);
    EXPECT_TRUE(report.terminated);
    EXPECT_THAT(run.of(A),
                ::testing::Contains("outputs t=0.20000000000000001 u=1,2,0.20000000000000001"));
}

struct HitCase {
    const char* name;
    double stopTime;
    std::vector<RecorderBlock> blocks;
    std::vector<std::vector<double>> times;  // per block
};

class SampleHitTest : public EngineTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(SampleHitTest, BlocksHitAtMultiplesOfTheirPeriodOnTheFundamentalStep) {
    const HitCase& c = GetParam();
    Recorded run = runRecorded(*module, recorderModel(c.stopTime, c.blocks));
    ASSERT_TRUE(run.result.ok) << run.result.error;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
        std::string path = "block " + std::to_string(i) + " (" + c.blocks[i].name + ")";
        EXPECT_THAT(run.outputTimes(path), ElementsAreArray(c.times[i])) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, SampleHitTest,
    ::testing::Values(
        // 0.3 hits on the steps of 0.1, at 9 x 0.1 rather than 3 x 0.3.
        HitCase{"MixedPeriods",
                0.9,
                {{"a", 0.1}, {"b", 0.3}},
                {stepTimes(0.1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), stepTimes(0.1, {0, 3, 6, 9})}},
        HitCase{"PeriodsWithASmallerCommonStep",
                0.6,
                {{"a", 0.2}, {"b", 0.3}},
                {stepTimes(0.1, {0, 2, 4, 6}), stepTimes(0.1, {0, 3, 6})}},
        HitCase{"Offset", 0.5, {{"a", 0.2, 0.1}}, {stepTimes(0.1, {1, 3, 5})}},
        // 3 x 0.1 lies just above 0.3 and still counts as the stop time.
        HitCase{"StopTimeIncluded", 0.3, {{"a", 0.1}}, {stepTimes(0.1, {0, 1, 2, 3})}},
        HitCase{"StopTimeBetweenHits", 0.35, {{"a", 0.1}}, {stepTimes(0.1, {0, 1, 2, 3})}},
        HitCase{"StaticObjectPeriodBeyondTheStopTime",
                1,
                {{"a", 0.25}, {"s", 2.0}},
                {stepTimes(0.25, {0, 1, 2, 3, 4}), {0}}},
        // A period beyond the stop time constrains no step, however odd.
        HitCase{"StaticPeriodSharingNoStep",
                1,
                {{"a", 0.25}, {"s", 1.0 + 1.0 / 3 + 1}},
                {stepTimes(0.25, {0, 1, 2, 3, 4}), {0}}},
        HitCase{"InfinitePeriod", 0.5, {{"s", HUGE_VAL}, {"a", 0.5}}, {{0}, {0, 0.5}}},
        HitCase{"ZeroStopTime", 0, {{"a", 0.1}}, {{0}}}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return info.param.name; });

TEST_F(EngineTest, BlocksSharingAStepSeeTheSameTime) {
    Recorded run = runRecorded(*module, recorderModel(0.9, {{"a", 0.1}, {"b", 0.3}}));
    ASSERT_TRUE(run.result.ok) << run.result.error;
    double last = run.outputTimes(B).back();
    EXPECT_EQ(last, run.outputTimes(A).back());
    EXPECT_NE(last, 3 * 0.3);
}

struct ScheduleErrorCase {
    const char* name;
    std::vector<RecorderBlock> blocks;
    std::vector<std::string> messageParts;
};

class ScheduleErrorTest : public EngineTest,
                          public ::testing::WithParamInterface<ScheduleErrorCase> {};

// Sample times that share no step keep the host from running the model at all.
TEST_F(EngineTest, SampleTimesWithoutACommonStepAreTheHostsErrorAfterTermination) {
    Recorded run =
        runRecorded(*module, recorderModel(10, {{"a", 0.1}, {"b", 0.1 * std::sqrt(2.0)}}));
    EXPECT_EQ(run.hostError,
              "cannot find a fundamental step for the sample times 0.10000000000000001, "
              "0.14142135623730953: they have no common one");
    EXPECT_TRUE(run.saw(A, "terminate"));
    EXPECT_TRUE(run.saw(B, "terminate"));
    EXPECT_FALSE(run.saw(A, "start"));
}

TEST_P(ScheduleErrorTest, StopsBeforeStartAndTerminatesEveryBlock) {
    const ScheduleErrorCase& c = GetParam();
    Recorded run = runRecorded(*module, recorderModel(10, c.blocks));
    EXPECT_FALSE(run.result.ok);
    for (const std::string& part : c.messageParts) EXPECT_THAT(run.result.error, HasSubstr(part));
    for (const BlockReport& report : run.result.blocks) {
        EXPECT_FALSE(report.started);
        EXPECT_TRUE(report.terminated);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ScheduleErrorTest,
    ::testing::Values(ScheduleErrorCase{"ContinuousSampleTime",
                                        {{"a", 0.1}, {"b", 0}},
                                        {"block 1 (b): sample time 0 is not supported"}},
                      ScheduleErrorCase{"OffsetNotBelowPeriod",
                                        {{"a", 0.2, 0.2}},
                                        {"block 0 (a): offset time 0.20000000000000001"}}),
    [](const ::testing::TestParamInfo<ScheduleErrorCase>& info) { return info.param.name; });

struct PhaseErrorCase {
    const char* action;
    double actionTime;
    std::string error;
    std::vector<bool> terminated;    // per block
    bool laterBlockRanTheSamePhase;  // did block 2 get the failing callback
    const char* phaseEvent;
};

class ErrorStatusTest : public EngineTest, public ::testing::WithParamInterface<PhaseErrorCase> {};

TEST_P(ErrorStatusTest, StopsTheRunAndTerminatesTheInitialisedBlocks) {
    const PhaseErrorCase& c = GetParam();
    // In the Windows build modules and executables each carry their own static
    // libgcc, and an exception cannot unwind from one into the other.
    if (wenlox::test::kWindowsBuild && std::string(c.action) == "throw-outputs")
        GTEST_SKIP() << "exceptions do not cross modules here";
    Model model = recorderModel(1, {{"a"}, {"b", 0.1, 0, c.action, c.actionTime}, {"c"}});
    Recorded run = runRecorded(*module, model);
    EXPECT_FALSE(run.result.ok);
    EXPECT_EQ(run.result.error, c.error);
    EXPECT_EQ(run.result.errorBlock, 1);
    for (size_t i = 0; i < c.terminated.size(); ++i)
        EXPECT_EQ(run.result.blocks[i].terminated, c.terminated[i]) << "block " << i;
    EXPECT_EQ(run.saw(C, c.phaseEvent), c.laterBlockRanTheSamePhase);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ErrorStatusTest,
    ::testing::Values(
        PhaseErrorCase{
            "fail-sizes", 0, "block 1 (b): failed in sizes", {false, false, false}, false, "sizes"},
        PhaseErrorCase{"fail-sampletimes",
                       0,
                       "block 1 (b): failed in sampletimes",
                       {true, true, false},
                       false,
                       "sampletimes"},
        PhaseErrorCase{
            "fail-start", 0, "block 1 (b): failed in start", {true, true, true}, false, "start"},
        // Block c has its hit at t = 0, not at the failing step 0.2.
        PhaseErrorCase{"fail-outputs",
                       0.2,
                       "block 1 (b): failed in outputs",
                       {true, true, true},
                       false,
                       "outputs t=0.20000000000000001"},
        PhaseErrorCase{"throw-outputs",
                       0,
                       "block 1 (b): mdlOutputs ended with an exception: thrown in outputs",
                       {true, true, true},
                       false,
                       "outputs"},
        PhaseErrorCase{"fail-terminate",
                       0,
                       "block 1 (b): failed in terminate",
                       {true, true, true},
                       true,
                       "terminate"}),
    [](const ::testing::TestParamInfo<PhaseErrorCase>& info) {
        std::string name = info.param.action;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

TEST_F(EngineTest, ParameterCountOtherThanDeclaredIsReportedByTheHost) {
    for (int supplied : {5, 7}) {
        Model model = recorderModel(1, {{"a"}, {"b"}});
        model.blocks[1].parameters.resize(supplied, Parameter::of(ArrayValue::number(0)));
        Recorded run = runRecorded(*module, model);
        EXPECT_FALSE(run.result.ok);
        EXPECT_EQ(run.result.error,
                  "block 1 (b): the S-function declares 6 dialog parameters but "
                  "the model supplies " +
                      std::to_string(supplied));
        EXPECT_EQ(run.result.errorBlock, 1);
        EXPECT_FALSE(run.saw(A, "sampletimes"));
        EXPECT_FALSE(run.saw(A, "terminate"));
    }
}

TEST_F(EngineTest, InputWidthComesFromTheModel) {
    Model model = recorderModel(0, {{"a", 0.1, 0, "", 0, DYNAMICALLY_SIZED, 1,
                                     std::vector<Source>(8, Source::constant(1))}});
    Recorded run = runRecorded(*module, model);
    ASSERT_TRUE(run.result.ok) << run.result.error;
    EXPECT_TRUE(run.saw(A, "start width=8 "));
}

TEST_F(EngineTest, FixedInputWidthMustMatchTheModel) {
    Model model =
        recorderModel(0, {{"a", 0.1, 0, "", 0, 3, 1, {Source::clock(), Source::clock()}}});
    Recorded run = runRecorded(*module, model);
    EXPECT_FALSE(run.result.ok);
    EXPECT_EQ(run.result.error,
              "block 0 (a): input port 0 has width 3 but the model supplies 2 signals");
}

TEST_F(EngineTest, RunsAgainWithTheModuleStillLoaded) {
    EXPECT_EQ(loadMexModule(WENLOX_RECORDER_MODULE), module);
    Model model = recorderModel(0.1, {{"a"}, {"b"}});
    Recorded first = runRecorded(*module, model);
    Recorded second = runRecorded(*module, model);
    ASSERT_TRUE(first.result.ok && second.result.ok);
    auto starts = [](const Recorded& run) {
        std::string line = run.of(B)[3];
        return std::stoi(line.substr(line.rfind('=') + 1));
    };
    EXPECT_EQ(starts(second), starts(first) + 2);
    EXPECT_EQ(first.lines.size(), second.lines.size());
}

TEST_F(EngineTest, RegistrationOnlyCallsInitializeSizes) {
    RunOptions options;
    options.registrationOnly = true;
    Recorded run = runRecorded(*module, recorderModel(1, {{"a"}}), options);
    ASSERT_TRUE(run.result.ok) << run.result.error;
    EXPECT_THAT(run.of(A), ElementsAre("sizes", "check"));
}

TEST_F(EngineTest, InterruptionFinishesTheStepAndTerminatesEveryBlock) {
    // Runs without end; block a interrupts at 0.2, static block s hit once.
    Model model =
        recorderModel(HUGE_VAL, {{"a", 0.1, 0, "interrupt-outputs", 0.2}, {"b"}, {"s", HUGE_VAL}});
    Recorded run = runRecorded(*module, model);
    EXPECT_TRUE(run.result.ok) << run.result.error;
    EXPECT_TRUE(run.result.interrupted);
    EXPECT_THAT(run.outputTimes(A), ElementsAreArray(stepTimes(0.1, {0, 1, 2})));
    EXPECT_THAT(run.outputTimes(B), ElementsAreArray(stepTimes(0.1, {0, 1, 2})));
    EXPECT_THAT(run.outputTimes("block 2 (s)"), ElementsAre(0));
    for (const BlockReport& report : run.result.blocks) EXPECT_TRUE(report.terminated);
}

TEST_F(EngineTest, StopRequestEndsTheRunAsANormalStop) {
    Recorded run = runRecorded(*module, recorderModel(10, {{"a", 0.1, 0, "stop-outputs", 0.1}}));
    EXPECT_TRUE(run.result.ok);
    EXPECT_FALSE(run.result.interrupted);
    EXPECT_THAT(run.outputTimes(A), ElementsAre(0, 0.1));
    EXPECT_TRUE(run.result.blocks[0].terminated);
}

TEST_F(EngineTest, TheCallerSeesEveryStepTimeAndTheStopTimeBeforehand) {
    std::vector<double> times;
    RunOptions options;
    options.beforeStep = [&](double t) {
        times.push_back(t);
        return true;
    };
    Recorded run = runRecorded(*module, recorderModel(0.45, {{"a"}}), options);
    ASSERT_TRUE(run.result.ok) << run.result.error;
    EXPECT_THAT(times, ElementsAre(0, 0.1, 0.2, DoubleNear(0.3, 1e-12), 0.4, 0.45));
}

TEST_F(EngineTest, ACallerThatDeclinesAStepEndsTheRunAsAnInterruption) {
    RunOptions options;
    options.beforeStep = [](double t) { return t < 0.15; };
    Recorded run = runRecorded(*module, recorderModel(10, {{"a"}}), options);
    EXPECT_TRUE(run.result.ok) << run.result.error;
    EXPECT_TRUE(run.result.interrupted);
    EXPECT_THAT(run.outputTimes(A), ElementsAre(0, 0.1));
    EXPECT_TRUE(run.result.blocks[0].terminated);
}

TEST_F(EngineTest, RejectsANegativeStopTime) {
    Recorded run = runRecorded(*module, recorderModel(-1, {{"a"}}));
    EXPECT_EQ(run.hostError, "cannot run to the stop time -1: a stop time is 0 or more");
    EXPECT_THAT(run.lines, IsEmpty());
}

std::string loadingError(const std::string& path) {
    try {
        loadMexModule(path);
    } catch (const HostError& error) {
        return error.what();
    }
    return "loaded";
}

TEST(ModuleLoading, ReportsThePathAndTheReason) {
    EXPECT_THAT(loadingError("/nonexistent/module.mexa64"),
                HasSubstr("cannot load MEX module /nonexistent/module.mexa64: "));

    std::string notAModule = ::testing::TempDir() + "not_a_module.mexa64";
    std::ofstream(notAModule) << "text";
    EXPECT_THAT(loadingError(notAModule), HasSubstr("cannot load MEX module " + notAModule + ": "));
}

TEST(ModuleLoading, ALibraryWithoutMexFunctionIsRefused) {
    EXPECT_EQ(loadingError(WENLOX_HOST_LIBRARY),
              "cannot load MEX module " WENLOX_HOST_LIBRARY ": it has no mexFunction");
}

TEST(CModule, RunsFromAPlainCSource) {
    std::shared_ptr<MexModule> module = loadTestModule(WENLOX_C_MODULE);
    Model model;
    model.stopTime = 0.5;
    Block block;
    block.name = "c";
    block.inputs = {Source::constant(1), Source::clock()};
    model.blocks.push_back(block);
    Recorded run = runRecorded(*module, model);
    ASSERT_TRUE(run.result.ok) << run.result.error;
    EXPECT_THAT(run.lines, ElementsAre("c outputs t=0 sum=1", "c outputs t=0.5 sum=1.5"));
    EXPECT_THAT(run.result.blocks[0].lastOutput, ElementsAre(1.5));
}

}  // namespace
}  // namespace wenlox::host::test
