// Pacing by time stamps, on a clock the test holds, and the --realtime factor.
#include <gtest/gtest.h>

#include <vector>

#include "tools/common/Pacer.h"
#include "tools/common/RealtimeFactor.h"

using namespace wenlox::tools;

namespace {

using Clock = Pacer::Clock;

// A clock that moves only when the pacer sleeps.
struct HeldClock {
    Pacer::Timing timing() {
        return {[this] { return now; },
                [this](Clock::time_point until) {
                    ++sleeps;
                    now = until;
                    if (stopAfterSleeps && sleeps >= stopAfterSleeps) stop = true;
                }};
    }
    double secondsSinceStart() const {
        return std::chrono::duration<double>(now - Clock::time_point()).count();
    }

    Clock::time_point now;
    int sleeps = 0;
    int stopAfterSleeps = 0;  // 0: never
    bool stop = false;
};

struct PaceCase {
    const char* name;
    double factor;
    std::vector<double> stamps;  // seconds
    std::vector<double> dueAt;   // wall-clock seconds at which each item went
};

class Pacing : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pacing, SendsEachItemWhenItIsDue) {
    const PaceCase& row = GetParam();
    HeldClock clock;
    Pacer pacer(
        row.factor, [&] { return clock.stop; }, clock.timing());
    std::vector<double> went;
    for (double stamp : row.stamps) {
        ASSERT_TRUE(pacer.waitUntilDue(stamp));
        went.push_back(clock.secondsSinceStart());
    }
    ASSERT_EQ(went.size(), row.dueAt.size());
    for (std::size_t i = 0; i < went.size(); ++i) EXPECT_NEAR(went[i], row.dueAt[i], 1e-6) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, Pacing,
    ::testing::Values(PaceCase{"AsSimulated", 1.0, {0.0, 0.25, 1.0}, {0.0, 0.25, 1.0}},
                      PaceCase{"TwiceAsFast", 2.0, {0.0, 1.0, 3.0}, {0.0, 0.5, 1.5}},
                      PaceCase{"FromAFirstStampAboveZero", 1.0, {5.0, 5.5}, {0.0, 0.5}},
                      PaceCase{"RepeatedStampGoesAtOnce", 1.0, {0.0, 1.0, 1.0}, {0.0, 1.0, 1.0}},
                      // Late items catch up at once, rather than holding back the ones after them.
                      PaceCase{"LateStampGoesAtOnce", 1.0, {0.0, 2.0, 1.0}, {0.0, 2.0, 2.0}},
                      // A stamp before the origin's (a run that starts earlier than the one before)
                      // is paced from there on.
                      PaceCase{"StampBeforeTheOriginStartsAgain",
                               1.0,
                               {1.0, 3.0, 0.5, 1.5},
                               {0.0, 2.0, 2.0, 3.0}}),
    [](const ::testing::TestParamInfo<PaceCase>& info) { return info.param.name; });

TEST(Pacer, RestartMakesTheNextItemTheOrigin) {
    HeldClock clock;
    Pacer pacer(1.0, {}, clock.timing());
    ASSERT_TRUE(pacer.waitUntilDue(0.0));
    pacer.restart();
    ASSERT_TRUE(pacer.waitUntilDue(10.0));
    EXPECT_EQ(clock.sleeps, 0);
    ASSERT_TRUE(pacer.waitUntilDue(11.0));
    EXPECT_NEAR(clock.secondsSinceStart(), 1.0, 1e-6);
}

TEST(Pacer, AStopEndsTheWaitWithinOneLongestSleep) {
    HeldClock clock;
    clock.stopAfterSleeps = 1;
    Pacer pacer(
        1.0, [&] { return clock.stop; }, clock.timing());
    ASSERT_TRUE(pacer.waitUntilDue(0.0));
    EXPECT_FALSE(pacer.waitUntilDue(3600.0));
    EXPECT_EQ(clock.sleeps, 1);
    EXPECT_LE(clock.now - Clock::time_point(), Pacer::kLongestSleep);
}

// The slowest factor over the widest span of time stamps is a delay far
// beyond what the clock's ticks hold: it must stay a long wait, not wrap round
// into one that is over at once.
TEST(Pacer, TheLongestDelayIsAWaitNotAnOverflow) {
    HeldClock clock;
    clock.stopAfterSleeps = 1;
    Pacer pacer(
        kMinRealtimeFactor, [&] { return clock.stop; }, clock.timing());
    ASSERT_TRUE(pacer.waitUntilDue(-2147483.648));
    EXPECT_FALSE(pacer.waitUntilDue(2147483.647));
    EXPECT_EQ(clock.sleeps, 1);
}

TEST(Pacer, AStopBeforeTheFirstItemIsReported) {
    HeldClock clock;
    clock.stop = true;
    Pacer pacer(
        1.0, [&] { return clock.stop; }, clock.timing());
    EXPECT_FALSE(pacer.waitUntilDue(0.0));
}

TEST(RealtimeFactor, OnlyANumberInTheSaneRangeIsAFactor) {
    struct Row {
        const char* text;
        std::optional<double> factor;
    };
    const Row rows[] = {{"1", 1.0},
                        {"0.5", 0.5},
                        {"1e3", 1000.0},
                        {"0", std::nullopt},
                        {"-2", std::nullopt},
                        {"inf", std::nullopt},
                        {"nan", std::nullopt},
                        {"2x", std::nullopt},
                        {"", std::nullopt},
                        {" 1", std::nullopt},
                        {"1e-6", 1e-6},
                        {"1e6", 1e6},
                        {"1e-20", std::nullopt},
                        {"1e-300", std::nullopt},
                        {"1.000001e6", std::nullopt}};
    for (const Row& row : rows) EXPECT_EQ(parseRealtimeFactor(row.text), row.factor) << row.text;
    EXPECT_EQ(realtimeFactorProblem("1e-20"),
              "--realtime: 1e-20 is no factor from 0.000001 to 1000000");
}

}  // namespace
