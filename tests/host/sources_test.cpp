#include <gtest/gtest.h>

#include <cmath>

#include "host/engine/Model.h"

namespace wenlox::host {
namespace {

struct SourceCase {
    const char* name;
    Source source;
    double t;
    double expected;
};

class SourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceTest, ValueAtTime) {
    const SourceCase& c = GetParam();
    EXPECT_DOUBLE_EQ(c.source.at(c.t), c.expected);
}

const double kPi = 3.14159265358979323846;

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceTest,
    ::testing::Values(
        SourceCase{"Constant", Source::constant(-2.5), 7, -2.5},
        SourceCase{"Clock", Source::clock(), 0.7, 0.7},
        SourceCase{"RampBeforeStart", Source::ramp(2, 1, 5), 0.5, 5},
        SourceCase{"RampAfterStart", Source::ramp(2, 1, 5), 1.5, 6},
        SourceCase{"StepBefore", Source::step(1, 3, 4), 0.999, 3},
        SourceCase{"StepAtItsTime", Source::step(1, 3, 4), 1, 4},
        SourceCase{"SineRadiansPerSecond", Source::sine(2, kPi, 0, 1), 0.5, 3},
        SourceCase{"SinePhase", Source::sine(1, 1, kPi / 2), 0, 1},
        SourceCase{"TableBeforeFirstSample", Source::table({1, 2}, {10, 20}), 0, 10},
        SourceCase{"TableAtASample", Source::table({1, 2}, {10, 20}), 2, 20},
        SourceCase{"TableHeldBetweenSamples", Source::table({1, 2}, {10, 20}), 1.99, 10},
        SourceCase{"TableAfterLastSample", Source::table({1, 2}, {10, 20}), 5, 20},
        SourceCase{"TableRepeatedTimeTakesTheLater", Source::table({0, 1, 1}, {1, 2, 3}), 1, 3}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace wenlox::host
