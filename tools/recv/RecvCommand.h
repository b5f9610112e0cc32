// The command line of wenlox-recv and the run it selects.
#ifndef WENLOX_TOOLS_RECV_RECVCOMMAND_H
#define WENLOX_TOOLS_RECV_RECVCOMMAND_H

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "NetworkReceiver.h"
#include "RunSinks.h"
#include "tools/formats/FormatsCommandOptions.h"
#include "tools/outlets/FormatOutlet.h"
#include "tools/publish/PublishCommandOptions.h"
#include "tools/view/ViewCommandOptions.h"

namespace wenlox::tools {

// The port the example models send to.
const int kDefaultPort = 5050;

struct RecvOptions {
    std::string bindAddress = "127.0.0.1";
    int port = kDefaultPort;
    OutputFormat format = OutputFormat::text;
    std::string recordPath;  // empty: no recording
    std::string inputPath;   // empty: listen on the network
    bool once = false;
    bool quiet = false;
    int maxConnections = kDefaultMaxConnections;
    double firstRecordTimeoutSeconds = kDefaultFirstRecordTimeoutMs / 1000.0;
    // Used where the build has the view and the feed (RecvOutlets.cpp).
    view::ViewCommandOptions view;
    formats::FormatsCommandOptions formats;
    publish::PublishCommandOptions publish;  // where the build has libnats
};

// Parses the command line. On --help, or on a bad command line, returns the exit status
// after printing the help or the error (0 or 1); otherwise fills `options`.
std::optional<int> parseRecvCommandLine(int argc, char** argv, RecvOptions& options,
                                        std::ostream& out, std::ostream& err);

// A dotted IPv4 address in network byte order; empty when the text is none.
std::optional<uint32_t> parseIPv4Address(const std::string& text);

// Runs the receiver: records go to `out` in the chosen format; status lines and reports to
// `status`; summaries to `out` for the text and none formats, else to `status`. Returns the
// exit status (0; 1 for a file or port that cannot be used; 2 for a broken stream with
// --once or --input). Tool errors are printed to `status`. `out` and `status` are written
// by one thread at a time.
int runRecv(const RecvOptions& options, std::ostream& out, std::ostream& status,
            std::function<bool()> stopRequested, std::function<void(int port)> listening = {});

}  // namespace wenlox::tools

#endif
