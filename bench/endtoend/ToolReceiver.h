// wenlox-recv as a child process, draining a sender in this process.
#ifndef WENLOX_BENCH_ENDTOEND_TOOLRECEIVER_H
#define WENLOX_BENCH_ENDTOEND_TOOLRECEIVER_H

#include <functional>
#include <string>
#include <vector>

#include "Streams.h"
#include "bench/platform/ChildProcess.h"

namespace wenlox::bench {

struct ToolDrain {
    bool ok = false;
    std::string problem;
    SendLoopResult sent;
    // Records over the time from the first send to the tool's exit, which
    // comes once it has handled the last record.
    double recordsPerSecond = 0.0;
    long peakResidentKb = 0;
};

// The tool's status line "listening on ADDRESS:PORT" names its receive port.
inline const char* const kListeningPattern = "listening on [0-9.]+:([0-9]+)";

// Waits up to ten seconds, while the tool runs, for its status output (a file)
// to match `pattern`; the port that the pattern's first group gives, or 0.
int waitForPortInStatus(const std::string& statusPath, const ChildProcess& tool,
                        const std::string& pattern);

// Runs toolDirectory/wenlox-recv --once --port 0 --format FORMAT (records to
// /dev/null) with `arguments` after them and, once it listens, `send` against its port.
ToolDrain drainWithRecvTool(const std::string& toolDirectory, const std::string& workDirectory,
                            const std::string& format,
                            const std::function<SendLoopResult(int port)>& send,
                            const std::vector<std::string>& arguments = {});

}  // namespace wenlox::bench

#endif
