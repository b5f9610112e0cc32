// Model files: the JSON from which wenlox-sim builds the engine's models. The
// syntax is described once, in README.md under "Model files"; a change here
// changes that section too.
#pragma once

#include <string>

#include "host/engine/Model.h"

namespace wenlox::tools::sim {

// Throws ToolError naming the file, and the line and column or the JSON path
// of the first fault.
host::Model loadModelFile(const std::string& path);

// The same from text; baseDirectory resolves CSV tables, fileName names the
// text in errors.
host::Model parseModel(const std::string& text, const std::string& fileName,
                       const std::string& baseDirectory);

}  // namespace wenlox::tools::sim
