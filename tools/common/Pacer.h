// Paces a stream of items by their time stamps, so that a recording or a simulation
// unfolds at a chosen multiple of the speed it was simulated at.
//
// The first item is due at once and sets the origin; every later one is due when the
// wall clock has moved on by (its time - the origin's time) / factor; one that is late
// goes at once. An item stamped before the origin (a run that starts earlier than the one
// before it) sets a new origin, so that pacing never stalls on it.
#ifndef WENLOX_TOOLS_COMMON_PACER_H
#define WENLOX_TOOLS_COMMON_PACER_H

#include <chrono>
#include <functional>
#include <optional>

namespace wenlox::tools {

class Pacer {
public:
    using Clock = std::chrono::steady_clock;

    // What the pacer reads the time from and how it waits, so that a test can hold
    // both; an empty one is the steady clock.
    struct Timing {
        std::function<Clock::time_point()> now;
        std::function<void(Clock::time_point)> sleepUntil;
    };

    // `factor` above 0: how many times as fast as simulated. `stopRequested` is asked at
    // least every kLongestSleep while waiting.
    Pacer(double factor, std::function<bool()> stopRequested, Timing timing = Timing());

    // Waits until the item stamped `seconds` is due. Returns false, at once, when a stop
    // is requested before or while waiting.
    bool waitUntilDue(double seconds);

    // The next item sets the origin again.
    void restart() { origin_.reset(); }

    static constexpr std::chrono::milliseconds kLongestSleep{50};

private:
    struct Origin {
        Clock::time_point wall;
        double seconds;
    };

    double factor_;
    std::function<bool()> stopRequested_;
    Timing timing_;
    std::optional<Origin> origin_;
};

}  // namespace wenlox::tools

#endif
