// The command-line options that choose how the angles are read (Rotation.h), for every
// tool that writes the channels.
#ifndef WENLOX_TOOLS_FORMATS_ROTATIONOPTIONS_H
#define WENLOX_TOOLS_FORMATS_ROTATIONOPTIONS_H

#include <CLI/CLI.hpp>

#include "Rotation.h"

namespace wenlox::tools::formats {

// --angle-unit rad|deg and --angle-order XYZ|...|ZYX.
void addRotationOptions(CLI::App& app, RotationReading& reading);

}  // namespace wenlox::tools::formats

#endif
