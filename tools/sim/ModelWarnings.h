// What `wenlox-sim --check` warns about: values that the block accepts but that will not
// do what they look like. The block itself takes them as they are.
#pragma once

#include <string>
#include <vector>

#include "host/engine/Model.h"

namespace wenlox::tools::sim {

// One line per value, each starting with the value's JSON path ("/blocks/1/parameters/Port").
std::vector<std::string> modelWarnings(const host::Model& model);

}  // namespace wenlox::tools::sim
