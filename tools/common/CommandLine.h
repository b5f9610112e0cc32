// What every tool's command line does alike: parsing, help and errors, and Ctrl-C.
#ifndef WENLOX_TOOLS_COMMON_COMMANDLINE_H
#define WENLOX_TOOLS_COMMON_COMMANDLINE_H

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace wenlox::tools {

// Parses the command line into `app`'s options. On --help, or on a bad command line,
// returns the exit status after printing the help or the error (0 or 1). An error starts
// with the tool's name (the app's), and a number where an option with an optional value
// left it out suggests the `=` form: "--realtime 2" -> "--realtime=2".
std::optional<int> parseCommandLine(CLI::App& app, int argc, const char* const* argv,
                                    std::ostream& out, std::ostream& err);

// A check for a whole number of at least `minimum`, whose message reads as people write
// it: "expected a whole number of at least 1, not 0".
std::function<std::string(std::string&)> wholeNumberAtLeast(unsigned long long minimum);

// From now on Ctrl-C and SIGTERM (Ctrl-Break under Windows) only ask the tool to stop: the
// returned function says whether one came. Call it on the main thread before starting
// any other.
std::function<bool()> stopOnInterrupt();

}  // namespace wenlox::tools

#endif
