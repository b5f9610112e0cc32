// What every tool's command line does alike: parsing, help and errors, and Ctrl-C.
#ifndef WENLOX_TOOLS_COMMON_COMMANDLINE_H
#define WENLOX_TOOLS_COMMON_COMMANDLINE_H

#include <functional>
#include <optional>
#include <ostream>

namespace CLI {
class App;
}

namespace wenlox::tools {

// Parses the command line into `app`'s options. On --help, or on a bad command line,
// returns the exit status after printing the help or the error (0 or 1).
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv, std::ostream& out,
                                    std::ostream& err);

// From now on Ctrl-C and SIGTERM (Ctrl-Break under Windows) only ask the tool to stop: the
// returned function says whether one came. Call it on the main thread before starting
// any other.
std::function<bool()> stopOnInterrupt();

}  // namespace wenlox::tools

#endif
