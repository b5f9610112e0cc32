// wenlox-sim's --realtime: the simulated time of each step follows the wall
// clock, FACTOR times as fast.
#pragma once

#include <chrono>

namespace wenlox::tools::sim {

class RealtimePacer {
public:
    explicit RealtimePacer(double factor) : factor_(factor) {}

    // Waits until the wall clock reaches simulated time t, counted from the
    // first call. False, at once, when an interruption is requested meanwhile.
    bool waitUntil(double t);

private:
    using Clock = std::chrono::steady_clock;

    double factor_;
    bool started_ = false;
    Clock::time_point start_;
};

}  // namespace wenlox::tools::sim
