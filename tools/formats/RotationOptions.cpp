#include "RotationOptions.h"

#include <stdexcept>

namespace wenlox::tools::formats {

void addRotationOptions(CLI::App& app, RotationReading& reading) {
    app.add_option_function<std::string>(
           "--angle-unit",
           [&reading](const std::string& text) { reading.unit = parseAngleUnit(text); },
           "unit of values 3-5 (and geometry 6-8) in the channels' rotations (default rad)")
        ->type_name("rad|deg")
        ->check(CLI::IsMember({"rad", "deg"}));
    app.add_option_function<std::string>(
           "--angle-order",
           [&reading](const std::string& text) { reading.order = parseAngleOrder(text); },
           "order in which the angles about X, Y and Z are applied (default XYZ)")
        ->type_name("XYZ|XZY|YXZ|YZX|ZXY|ZYX")
        ->check(CLI::IsMember({"XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"}));
}

}  // namespace wenlox::tools::formats
