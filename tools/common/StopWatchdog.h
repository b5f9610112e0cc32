// Ends a tool whose main thread a stop request cannot reach. A send to a receiver that
// stopped reading and a connect to a listener whose backlog is full go on after an
// interrupted system call: the transport retries them, as the block inside MATLAB must,
// where a stray interruption is no request to stop. Neither the tool nor the transport
// can end such a call from inside it, so the watchdog ends the process from outside.
//
// After a stop request (a stop notice, see platform/Interrupts.h, while `stopRequested`
// says so) the tool has `grace` to reach finish() by itself. If it does not, the watchdog
// runs `lastWords` (the lines the tool prints when it stops), flushes the C streams and
// ends the process with `status`, skipping whatever the blocked thread would have done.
#ifndef WENLOX_TOOLS_COMMON_STOPWATCHDOG_H
#define WENLOX_TOOLS_COMMON_STOPWATCHDOG_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace wenlox::tools {

// Long enough for a tool that is not blocked to end as it always does (terminating the
// blocks, in wenlox-sim), also on a loaded machine; short enough for Ctrl-C to end every
// tool within a second, Wine's delivery of it included.
constexpr std::chrono::milliseconds kStopGrace{500};

class StopWatchdog {
public:
    StopWatchdog(std::function<bool()> stopRequested, std::chrono::milliseconds grace, int status,
                 std::function<void()> lastWords);
    // finish(), then lets the thread go.
    ~StopWatchdog();
    StopWatchdog(const StopWatchdog&) = delete;
    StopWatchdog& operator=(const StopWatchdog&) = delete;

    // From here on the tool ends by itself and prints its own last lines, so the watchdog
    // no longer does. Call it before printing them: once the watchdog has begun to end the
    // process, this waits for that end, so the lines are never printed twice.
    void finish();

private:
    void watch();
    bool finished();

    std::function<bool()> stopRequested_;
    std::chrono::milliseconds grace_;
    int status_;
    std::function<void()> lastWords_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    std::thread watcher_;
};

}  // namespace wenlox::tools

#endif
