// The number conversions at the values where a plain cast would round, wrap
// the wrong way or be undefined.
#include "block/Conversions.h"

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <limits>

#include <gtest/gtest.h>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

uint32_t bitsOf(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct ByteCase {
    double input;
    uint8_t expected;
};

class LowByte : public ::testing::TestWithParam<ByteCase> {};

TEST_P(LowByte, TruncatesThenKeepsTheLowEightBits) {
    EXPECT_EQ(GetParam().expected, conversions::lowByte(GetParam().input));
}

INSTANTIATE_TEST_SUITE_P(Table, LowByte,
                         ::testing::Values(ByteCase{2.9, 2}, ByteCase{255.7, 255},
                                           ByteCase{256.0, 0}, ByteCase{300.0, 44},
                                           ByteCase{-1.0, 255}, ByteCase{-2.5, 254},
                                           ByteCase{-0.9, 0}, ByteCase{kNaN, 0}, ByteCase{kInf, 0},
                                           ByteCase{-kInf, 0}, ByteCase{2147483647.9, 255},
                                           ByteCase{2147483648.0, 0}, ByteCase{-2147483648.9, 0},
                                           ByteCase{-2147483649.0, 0}, ByteCase{1e300, 0}));

struct TimeCase {
    double seconds;
    int32_t expected;
};

class TimeMilliseconds : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeMilliseconds, MultipliesThenTruncates) {
    EXPECT_EQ(GetParam().expected, conversions::timeMilliseconds(GetParam().seconds));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimeMilliseconds,
    ::testing::Values(TimeCase{0.0, 0}, TimeCase{0.25, 250}, TimeCase{1.005, 1004},
                      TimeCase{-0.0015, -1},
                      // Past 2^31 ms the low 32 bits of the 64-bit count remain.
                      TimeCase{2147483.648, INT32_MIN}, TimeCase{4294967.296, 0},
                      TimeCase{4294967.297, 1}, TimeCase{kNaN, 0}, TimeCase{kInf, 0},
                      TimeCase{-kInf, 0}, TimeCase{1e300, 0}));

class DurationMilliseconds : public ::testing::TestWithParam<TimeCase> {};

TEST_P(DurationMilliseconds, TruncatesToSecondsThenMultiplies) {
    EXPECT_EQ(GetParam().expected, conversions::durationMilliseconds(GetParam().seconds));
}

INSTANTIATE_TEST_SUITE_P(Table, DurationMilliseconds,
                         ::testing::Values(TimeCase{1.0, 1000}, TimeCase{1.5, 1000},
                                           TimeCase{0.5, 0}, TimeCase{kInf, 0}, TimeCase{kNaN, 0},
                                           TimeCase{-2.7, -2000},
                                           // 32-bit arithmetic: 2^22 s x 1000 wraps.
                                           TimeCase{4194304.0, static_cast<int32_t>(-100663296)},
                                           TimeCase{1e300, 0}));

struct RateCase {
    double period;
    uint8_t expected;
};

class UpdateRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(UpdateRate, IsTheTruncatedReciprocal) {
    EXPECT_EQ(GetParam().expected, conversions::updateRate(GetParam().period));
}

INSTANTIATE_TEST_SUITE_P(Table, UpdateRate,
                         ::testing::Values(RateCase{0.1, 10}, RateCase{0.3, 3},
                                           RateCase{1.0 / 255.0, 255}, RateCase{2.0, 0},
                                           RateCase{11.0, 0}, RateCase{1.0, 1}, RateCase{0.0, 0},
                                           RateCase{kInf, 0}, RateCase{kNaN, 0}));

TEST(NearestFloat, RoundsToTheNearestSingle) {
    EXPECT_EQ(bitsOf(0.1f), bitsOf(conversions::nearestFloat(0.1)));
    EXPECT_EQ(bitsOf(-1.5f), bitsOf(conversions::nearestFloat(-1.5)));
    EXPECT_EQ(bitsOf(FLT_MAX), bitsOf(conversions::nearestFloat(static_cast<double>(FLT_MAX))));
}

TEST(NearestFloat, BeyondTheRangeRoundsLikeTheHardware) {
    const double halfway = ldexp(1.0, 128) - ldexp(1.0, 103);
    EXPECT_EQ(bitsOf(FLT_MAX), bitsOf(conversions::nearestFloat(FLT_MAX * (1.0 + 1e-9))));
    EXPECT_EQ(bitsOf(FLT_MAX), bitsOf(conversions::nearestFloat(nextafter(halfway, 0.0))));
    EXPECT_TRUE(isinf(conversions::nearestFloat(halfway)));
    EXPECT_TRUE(isinf(conversions::nearestFloat(1e300)));
    EXPECT_EQ(bitsOf(-FLT_MAX), bitsOf(conversions::nearestFloat(-FLT_MAX * (1.0 + 1e-9))));
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), conversions::nearestFloat(-kInf));
    EXPECT_TRUE(isnan(conversions::nearestFloat(kNaN)));
}

}  // namespace
