#include "Pacer.h"

#include <algorithm>
#include <thread>

namespace wenlox::tools {

namespace {

// Longer than any run is paced, and far inside what the clock's integer ticks
// hold, so that no factor or time stamp makes the conversion overflow.
constexpr double kLongestDelaySeconds = 1e9;

Pacer::Clock::duration delayOf(double seconds) {
    if (!(seconds > 0.0)) return Pacer::Clock::duration::zero();
    return std::chrono::duration_cast<Pacer::Clock::duration>(
        std::chrono::duration<double>(std::min(seconds, kLongestDelaySeconds)));
}

}  // namespace

Pacer::Pacer(double factor, std::function<bool()> stopRequested, Timing timing)
    : factor_(factor), stopRequested_(std::move(stopRequested)), timing_(std::move(timing)) {
    if (!stopRequested_) stopRequested_ = [] { return false; };
    if (!timing_.now) timing_.now = [] { return Clock::now(); };
    if (!timing_.sleepUntil)
        timing_.sleepUntil = [](Clock::time_point until) { std::this_thread::sleep_until(until); };
}

bool Pacer::waitUntilDue(double seconds) {
    const Clock::time_point now = timing_.now();
    if (!origin_ || seconds < origin_->seconds) {
        origin_ = Origin{now, seconds};
        return !stopRequested_();
    }
    const Clock::time_point due = origin_->wall + delayOf((seconds - origin_->seconds) / factor_);
    for (Clock::time_point at = now; at < due; at = timing_.now()) {
        if (stopRequested_()) return false;
        timing_.sleepUntil(std::min<Clock::time_point>(due, at + kLongestSleep));
    }
    return !stopRequested_();
}

}  // namespace wenlox::tools
