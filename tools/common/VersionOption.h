// --version for every tool, and the same line at the top of its --help.
#ifndef WENLOX_TOOLS_COMMON_VERSIONOPTION_H
#define WENLOX_TOOLS_COMMON_VERSIONOPTION_H

#include <CLI/CLI.hpp>
#include <string>

#include "wenlox/Version.h"

namespace wenlox::tools {

// "wenlox-recv 0.2.0+820398f": the tool's name as `app` was given it, and the build's version.
inline std::string versionLine(const CLI::App& app) {
    return app.get_name() + " " + WENLOX_VERSION;
}

// Call once the description is set: --help shows the version above it.
inline void addVersionOption(CLI::App& app) {
    std::string line = versionLine(app);
    app.set_version_flag("--version", line, "print the version and exit");
    app.description(line + "\n" + app.get_description());
}

}  // namespace wenlox::tools

#endif
