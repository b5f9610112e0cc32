#include "StopWatchdog.h"

#include <cstdio>
#include <cstdlib>

#include "tools/common/platform/Interrupts.h"

namespace wenlox::tools {

StopWatchdog::StopWatchdog(std::function<bool()> stopRequested, std::chrono::milliseconds grace,
                           int status, std::function<void()> lastWords)
    : stopRequested_(std::move(stopRequested)),
      grace_(grace),
      status_(status),
      lastWords_(std::move(lastWords)),
      watcher_(&StopWatchdog::watch, this) {}

StopWatchdog::~StopWatchdog() {
    finish();
    platform::postStopNotice();
    watcher_.join();
}

void StopWatchdog::finish() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

bool StopWatchdog::finished() {
    std::lock_guard<std::mutex> guard(mutex_);
    return finished_;
}

void StopWatchdog::watch() {
    // Only a notice arms the watchdog: one left over from an earlier watchdog, or from a
    // tool that ended by itself, comes without a stop request and is passed over.
    do {
        platform::waitForStopNotice();
        if (finished()) return;
    } while (!stopRequested_());
    std::unique_lock<std::mutex> guard(mutex_);
    if (changed_.wait_for(guard, grace_, [this] { return finished_; })) return;
    // The lock stays taken: a tool that comes loose now waits in finish() for the end.
    lastWords_();
    std::fflush(nullptr);
    std::_Exit(status_);
}

}  // namespace wenlox::tools
