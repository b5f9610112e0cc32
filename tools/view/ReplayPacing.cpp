#include "ReplayPacing.h"

#include <thread>

namespace wenlox::tools::view {

namespace {

Pacer::Timing filledIn(Pacer::Timing timing) {
    if (!timing.now) timing.now = [] { return Pacer::Clock::now(); };
    if (!timing.sleepUntil)
        timing.sleepUntil = [](Pacer::Clock::time_point until) {
            std::this_thread::sleep_until(until);
        };
    return timing;
}

}  // namespace

ReplayPacing::ReplayPacing(double factor, std::function<bool()> stopRequested, Pacer::Timing timing)
    : stopRequested_(stopRequested ? std::move(stopRequested) : [] { return false; }),
      timing_(filledIn(std::move(timing))),
      // A request cuts a wait short, like a stop, so that it is taken at once.
      pacer_(
          factor, [this] { return stopRequested_() || requestPending(); }, timing_) {}

void ReplayPacing::pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.paused = true;
    requests_.pending = true;
}

void ReplayPacing::play() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.paused = false;
    requests_.pending = true;
}

void ReplayPacing::seek(int32_t time) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.seek = time;
    requests_.pending = true;
}

void ReplayPacing::onChange(std::function<void(bool, uint64_t)> changed) {
    changed_ = std::move(changed);
}

bool ReplayPacing::requestPending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.pending;
}

bool ReplayPacing::takeRequests() {
    Requests taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!requests_.pending) return false;
        taken = requests_;
        requests_.seek.reset();
        requests_.pending = false;
    }
    bool rewind = false;
    if (taken.seek) {
        rewind = lastLetThrough_ && *taken.seek < *lastLetThrough_;
        if (rewind) ++rewinds_;
        catchUpTo_ = taken.seek;
    }
    // Whatever was asked, the next record waits from now, not from before.
    if (taken.paused != paused_ || taken.seek) pacer_.restart();
    paused_ = taken.paused;
    if (changed_) changed_(paused_, rewinds_);
    return rewind;
}

ReplayPacing::Due ReplayPacing::letThrough(int32_t time) {
    lastLetThrough_ = time;
    return Due::now;
}

void ReplayPacing::nap() { timing_.sleepUntil(timing_.now() + Pacer::kLongestSleep); }

ReplayPacing::Due ReplayPacing::waitUntilDue(int32_t time) {
    for (;;) {
        if (stopRequested_()) return Due::stop;
        if (takeRequests()) return Due::rewind;
        if (catchUpTo_ && time <= *catchUpTo_) return letThrough(time);
        if (catchUpTo_) {
            // Pacing goes on from the moment sought: it becomes the origin.
            pacer_.restart();
            pacer_.waitUntilDue(*catchUpTo_ / 1000.0);
            catchUpTo_.reset();
        }
        if (lastLetThrough_ && time == *lastLetThrough_) return letThrough(time);
        if (paused_) {
            nap();
            continue;
        }
        if (pacer_.waitUntilDue(time / 1000.0)) return letThrough(time);
    }
}

ReplayPacing::Due ReplayPacing::waitAtEnd() {
    for (;;) {
        if (stopRequested_()) return Due::stop;
        if (takeRequests()) return Due::rewind;
        nap();
    }
}

void ReplayPacing::startedOver() {
    lastLetThrough_.reset();
    pacer_.restart();
}

}  // namespace wenlox::tools::view
