// Where the records of a tool go besides its summaries: the formatters (text, jsonl, csv),
// the recordings (.rec, .mcap), the live view, the Foxglove feed, and whatever comes next.
//
// A tool builds its outlets from one list (tools/recv/RecvOutlets.cpp, for instance), and
// treats each alike:
//   1. addOptions, while the command line is set up: the outlet's own options;
//   2. start, once the command line is parsed, before any record: an outlet that was not
//      asked for does nothing here and makes no sinks; one that was opens what it serves
//      or checks what it will write, and throws ToolError when it cannot;
//   3. sinkForRun, for each run (a connection, or the file read), on the run's own thread;
//   4. serveUntilStopped, once the input has ended: an outlet that serves others (a page,
//      a feed) keeps serving until the stop request, so the run stays on show.
// The sinks get every record with its message's exact bytes (RecordSink.h), so no outlet
// frames or decodes the stream again.
#ifndef WENLOX_TOOLS_OUTLETS_OUTLET_H
#define WENLOX_TOOLS_OUTLETS_OUTLET_H

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "tools/common/RecordSink.h"

namespace CLI {
class App;
}

namespace wenlox::tools {

struct OutletStart {
    std::ostream* out = nullptr;     // the tool's standard output
    std::ostream* status = nullptr;  // status lines and reports
    std::function<bool()> stopRequested = [] { return false; };
    bool fromFile = false;  // the records come from a recording, else from the network
};

struct RunContext {
    int connectionNumber = 1;
    std::ostream* records = nullptr;  // the run's stream for records (standard output)
    std::ostream* status = nullptr;   // the run's stream for status lines
};

class Outlet {
public:
    virtual ~Outlet() = default;

    virtual void addOptions(CLI::App& app) { (void)app; }
    virtual void start(const OutletStart& start) = 0;
    // Null when the outlet takes no part (it was not asked for).
    virtual std::unique_ptr<RecordSink> sinkForRun(const RunContext& run) = 0;
    virtual void serveUntilStopped(const std::function<bool()>& stopRequested) {
        (void)stopRequested;
    }
};

using Outlets = std::vector<std::unique_ptr<Outlet>>;

// What a serving outlet does once the input has ended: waits, without spinning, for the
// stop request (Ctrl-C).
void waitForStop(const std::function<bool()>& stopRequested);

}  // namespace wenlox::tools

#endif
