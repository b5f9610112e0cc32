// wenlox-sim: runs a model file through the engine. The work behind main, so
// that tests can run it in-process and read what it prints.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace wenlox::tools::sim {

// Exit statuses.
constexpr int kSuccess = 0;
// A bad command line, a model error, a module that does not load, an error status.
constexpr int kFailure = 1;
constexpr int kInterrupted = 130;
// Every run ended, but the transport reported at least one of the block's sends as
// failed: what the receiver got is incomplete.
constexpr int kSendsFailed = 3;

// What the transport's diagnostic lines told of the block's sends, read at the end of
// each run (see main.cpp).
struct SendWatch {
    // Sends reported as failed so far.
    std::function<long()> failedSends;
    // Returns once every line printed so far has been looked at.
    std::function<void()> catchUp;
    // Connects the block reported as failed so far (its "Connection to visualization
    // computer failed" warning), and where the last connect tried ("127.0.0.1:5050").
    std::function<long()> failedConnects;
    std::function<std::string()> lastFailedConnect;
};

// Parses the command line and runs. The command window (mexPrintf) is the
// process's standard output; out receives the tool's own lines, err its errors.
// With `sends`, each run ends with a line on err that says how many sends failed.
int simMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
            const SendWatch* sends = nullptr);

}  // namespace wenlox::tools::sim
