// The options of --foxglove and of the channels (--angle-unit, --angle-order), kept apart
// from the formats themselves so that a tool's option struct has one shape in every build.
#ifndef WENLOX_TOOLS_FORMATS_FORMATSCOMMANDOPTIONS_H
#define WENLOX_TOOLS_FORMATS_FORMATSCOMMANDOPTIONS_H

#include <string>
#include <vector>

#include "Rotation.h"

namespace wenlox::tools::formats {

struct FormatsCommandOptions {
    std::string feedEndpoint;  // [ADDR:]PORT; empty: no feed
    std::vector<std::string> allowedOrigins;
    RotationReading rotation;
};

}  // namespace wenlox::tools::formats

#endif
