// The wenlox block's dialog parameters by name, and blocks built from them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/engine/Model.h"

namespace wenlox::tools::sim {

using host::ArrayValue;
using host::Block;
using host::Parameter;
using host::Source;

// The twelve names, in the order in which the host supplies the parameters.
const std::vector<std::string>& wenloxParameterNames();

// The position of a parameter by name; -1 for a name the block does not have.
int wenloxParameterPosition(const std::string& name);

// A block from parameters by name. BlockCounter defaults to the model's shared
// array "BlockCounter" (0 before each run), BlockIndex to a 1x1 double of the
// block's own; every other name is required. Throws ToolError naming a missing
// or unknown parameter. The block's name is its ObjectName.
Block wenloxBlock(const std::map<std::string, Parameter>& byName, std::vector<Source> inputs);

// A block with working defaults for tests: period 0.1, 127.0.0.1 port 0, mesh
// "cube", simulation "sim", no parent, moving, nine constant inputs 0.
Block defaultWenloxBlock(const std::string& objectName);

// The parameter of that name in a block built by the functions above.
Parameter& wenloxParameter(Block& block, const std::string& name);

}  // namespace wenlox::tools::sim
