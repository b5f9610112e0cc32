#include "Rotation.h"

#include <cmath>
#include <stdexcept>

namespace wenlox::tools::formats {

namespace {

constexpr double kPi = 3.14159265358979323846;

Quaternion aboutAxis(int axis, double angle) {
    Quaternion q;
    double half = angle / 2;
    q.w = std::cos(half);
    double s = std::sin(half);
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
    return q;
}

Quaternion product(const Quaternion& a, const Quaternion& b) {
    Quaternion q;
    q.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    q.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    q.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    q.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    return q;
}

}  // namespace

AngleUnit parseAngleUnit(const std::string& text) {
    if (text == "rad") return AngleUnit::radians;
    if (text == "deg") return AngleUnit::degrees;
    throw std::invalid_argument("an angle unit is rad or deg, not '" + text + "'");
}

std::array<int, 3> parseAngleOrder(const std::string& text) {
    std::array<int, 3> order{};
    bool seen[3] = {false, false, false};
    bool valid = text.size() == 3;
    for (std::size_t i = 0; valid && i < 3; ++i) {
        int axis = text[i] - 'X';
        valid = axis >= 0 && axis < 3 && !seen[axis];
        if (valid) seen[axis] = true, order[i] = axis;
    }
    if (!valid)
        throw std::invalid_argument("an angle order is one of XYZ, XZY, YXZ, YZX, ZXY, ZYX, not '" +
                                    text + "'");
    return order;
}

std::string angleOrderText(const std::array<int, 3>& order) {
    std::string text;
    for (int axis : order) text += static_cast<char>('X' + axis);
    return text;
}

Quaternion quaternionFromAngles(double aboutX, double aboutY, double aboutZ,
                                const RotationReading& reading) {
    const double scale = reading.unit == AngleUnit::degrees ? kPi / 180 : 1;
    const double angles[3] = {aboutX, aboutY, aboutZ};
    Quaternion q;
    for (int axis : reading.order) {
        double angle = std::isfinite(angles[axis]) ? angles[axis] * scale : 0;
        q = product(q, aboutAxis(axis, angle));
    }
    return q;
}

}  // namespace wenlox::tools::formats
