// wenlox-sim: runs a model file through the engine. The work behind main, so
// that tests can run it in-process and read what it prints.
#pragma once

#include <iosfwd>

namespace wenlox::tools::sim {

// Exit statuses.
constexpr int kSuccess = 0;
// A bad command line, a model error, a module that does not load, an error status.
constexpr int kFailure = 1;
constexpr int kInterrupted = 130;

// Parses the command line and runs. The command window (mexPrintf) is the
// process's standard output; out receives the tool's own lines, err its errors.
int simMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace wenlox::tools::sim
