// The reading of an object's three angles as a quaternion, checked by what it does to a
// vector against rotation matrices multiplied out independently.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "tools/formats/Rotation.h"

namespace wenlox::test {

namespace formats = wenlox::tools::formats;
namespace {

using formats::AngleUnit;
using formats::Quaternion;
using formats::RotationReading;
using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

// M_PI is POSIX, not C++: the Windows compiler has none in strict C++17.
constexpr double kPi = 3.14159265358979323846;

Matrix axisMatrix(int axis, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    if (axis == 0) return Matrix{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    if (axis == 1) return Matrix{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    return Matrix{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

Vector times(const Matrix& m, const Vector& v) {
    Vector out{};
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

Vector rotated(const Quaternion& q, const Vector& v) {
    // v' = v + 2w (u x v) + 2 u x (u x v), u = (x, y, z)
    const Vector u{q.x, q.y, q.z};
    auto cross = [](const Vector& a, const Vector& b) {
        return Vector{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                      a[0] * b[1] - a[1] * b[0]};
    };
    Vector uv = cross(u, v), uuv = cross(u, uv), out{};
    for (int i = 0; i < 3; ++i) out[i] = v[i] + 2 * q.w * uv[i] + 2 * uuv[i];
    return out;
}

struct ReadingCase {
    const char* order;
    AngleUnit unit;
    Vector angles;
};

class RotationReadingTest : public ::testing::TestWithParam<ReadingCase> {};

// The matrix of order ABC is R_A * R_B * R_C: the page's (three.js's) reading of an order.
TEST_P(RotationReadingTest, TurnsVectorsAsTheMatricesOfTheOrderDo) {
    const ReadingCase& c = GetParam();
    RotationReading reading{c.unit, formats::parseAngleOrder(c.order)};
    const double scale = c.unit == AngleUnit::degrees ? kPi / 180 : 1;
    Matrix m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int i = 2; i >= 0; --i) {
        int axis = reading.order[i];
        Matrix a = axisMatrix(axis, c.angles[axis] * scale);
        Matrix product{};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                product[r][k] = a[r][0] * m[0][k] + a[r][1] * m[1][k] + a[r][2] * m[2][k];
        m = product;
    }
    Quaternion q = formats::quaternionFromAngles(c.angles[0], c.angles[1], c.angles[2], reading);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-12);
    for (const Vector& v : {Vector{1, 0, 0}, Vector{0, 1, 0}, Vector{0.3, -0.7, 2}}) {
        Vector expected = times(m, v), got = rotated(q, v);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-12) << c.order;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOrderAndUnit, RotationReadingTest,
                         ::testing::Values(ReadingCase{"XYZ", AngleUnit::radians, {0.3, -1.1, 2.0}},
                                           ReadingCase{"XZY", AngleUnit::radians, {0.3, -1.1, 2.0}},
                                           ReadingCase{"YXZ", AngleUnit::radians, {0.3, -1.1, 2.0}},
                                           ReadingCase{"YZX", AngleUnit::radians, {0.3, -1.1, 2.0}},
                                           ReadingCase{"ZXY", AngleUnit::radians, {0.3, -1.1, 2.0}},
                                           ReadingCase{"ZYX", AngleUnit::radians, {0.3, -1.1, 2.0}},
                                           ReadingCase{"XYZ", AngleUnit::degrees, {30, 45, -120}},
                                           ReadingCase{"ZYX", AngleUnit::degrees, {90, 0, 90}}));

TEST(RotationReading, DefaultIsRadiansInTheOrderXYZ) {
    RotationReading reading;
    EXPECT_EQ(reading.unit, AngleUnit::radians);
    EXPECT_EQ(formats::angleOrderText(reading.order), "XYZ");
    Quaternion q = formats::quaternionFromAngles(0, 0, kPi / 2, reading);
    EXPECT_NEAR(q.z, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-15);
}

TEST(RotationReading, AngleThatIsNotFiniteCountsAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Quaternion q = formats::quaternionFromAngles(nan, std::numeric_limits<double>::infinity(), kPi,
                                                 RotationReading{});
    EXPECT_NEAR(q.x, 0, 1e-15);
    EXPECT_NEAR(q.y, 0, 1e-15);
    EXPECT_NEAR(q.z, 1, 1e-15);
}

TEST(RotationReading, TextsOutsideTheChoicesAreRefusedByName) {
    for (const char* order : {"", "XY", "XXY", "xyz", "XYZW", "ABC"}) {
        try {
            formats::parseAngleOrder(order);
            ADD_FAILURE() << order;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("'") + order + "'"),
                      std::string::npos);
        }
    }
    EXPECT_THROW(formats::parseAngleUnit("radians"), std::invalid_argument);
    EXPECT_EQ(formats::parseAngleUnit("deg"), AngleUnit::degrees);
}

}  // namespace
}  // namespace wenlox::test
