// The JSON Schemas of the ecosystem's message types that the channels use, embedded at
// build time from the @foxglove/schemas package.
#ifndef WENLOX_TOOLS_FORMATS_FOXGLOVESCHEMAS_H
#define WENLOX_TOOLS_FORMATS_FOXGLOVESCHEMAS_H

#include <string_view>
#include <vector>

namespace wenlox::tools::formats {

struct EmbeddedSchema {
    std::string_view name;  // e.g. foxglove.FrameTransforms
    std::string_view text;  // the JSON Schema
};

const std::vector<EmbeddedSchema>& foxgloveSchemas();

// The schema of `name`; empty when it was not embedded.
std::string_view foxgloveSchema(std::string_view name);

}  // namespace wenlox::tools::formats

#endif
