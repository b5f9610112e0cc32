// How an object's three angles (values 3 to 5, about X, Y and Z) become an orientation.
// The stream does not fix their meaning; the default is the live page's: radians, applied
// in the order XYZ (the rotation matrix is Rx * Ry * Rz, each about the axes as turned by
// the ones before).
#ifndef WENLOX_TOOLS_FORMATS_ROTATION_H
#define WENLOX_TOOLS_FORMATS_ROTATION_H

#include <array>
#include <string>

namespace wenlox::tools::formats {

enum class AngleUnit { radians, degrees };

struct RotationReading {
    AngleUnit unit = AngleUnit::radians;
    std::array<int, 3> order{0, 1, 2};  // axes, 0 = X, in the order they are applied
};

// "rad" or "deg", and one of the six orders "XYZ" ... "ZYX". Throws std::invalid_argument
// naming the text.
AngleUnit parseAngleUnit(const std::string& text);
std::array<int, 3> parseAngleOrder(const std::string& text);
std::string angleOrderText(const std::array<int, 3>& order);

struct Quaternion {
    double x = 0, y = 0, z = 0, w = 1;
};

// Angles that are not finite count as 0, as the page reads them.
Quaternion quaternionFromAngles(double aboutX, double aboutY, double aboutZ,
                                const RotationReading& reading);

}  // namespace wenlox::tools::formats

#endif
