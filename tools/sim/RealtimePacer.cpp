#include "tools/sim/RealtimePacer.h"

#include <algorithm>
#include <thread>

#include "host/engine/Engine.h"

namespace wenlox::tools::sim {

namespace {

// How often a wait looks at the interruption flag.
const auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

bool RealtimePacer::waitUntil(double t) {
    if (!started_) {
        start_ = Clock::now();
        started_ = true;
    }
    auto due = start_ + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(t / factor_));
    while (Clock::now() < due) {
        if (host::interruptRequested()) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(kPollInterval, due - Clock::now()));
    }
    return true;
}

}  // namespace wenlox::tools::sim
