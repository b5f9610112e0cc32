// wenlox-play: sends a recording through the client role, as the block would have.
#ifndef WENLOX_TOOLS_PLAY_PLAYER_H
#define WENLOX_TOOLS_PLAY_PLAYER_H

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "tools/common/TimeRange.h"
#include "tools/view/ViewCommandOptions.h"

namespace wenlox::tools {

struct PlayOptions {
    std::string path;
    std::string host = "127.0.0.1";
    int port = 5050;  // wenlox-recv's default
    // Empty: everything at once. Otherwise the records are paced by their time stamps,
    // FACTOR times as fast as they were simulated.
    std::optional<double> realtimeFactor;
    // The coordinate records played; the simulation and object records always are, so that
    // what is played is a whole run.
    TimeRangeOptions range;
    // Set: the recording plays into the live view instead of to a receiver (where the
    // build has the view).
    view::ViewCommandOptions view;
};

// Parses the command line. On --help, or on a bad command line, returns the exit status
// after printing the help or the error (0 or 1); otherwise fills `options`.
std::optional<int> parsePlayCommandLine(int argc, char** argv, PlayOptions& options,
                                        std::ostream& out, std::ostream& err);

// Sends the recording (the time range of it). Every whole message is sent, also when the file ends
// inside one or loses its framing; what was sent is reported on `out`, problems on `err`. Returns
// 0; 1 when the file or the connection cannot be used; 2 when the file is damaged.
int runPlay(const PlayOptions& options, std::ostream& out, std::ostream& err,
            std::function<bool()> stopRequested);

}  // namespace wenlox::tools

#endif
