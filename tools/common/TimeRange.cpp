#include "TimeRange.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "records/Records.h"

namespace wenlox::tools {

namespace {

// In seconds, as the bounds were written: 1005 ms is the nearest double to 1.005, as
// `--to 1.005` is, where 1.005 * 1000 falls just below 1005.
double secondsOf(int32_t timeMs) { return timeMs / 1000.0; }

// The earliest time stamp that is not before `fromSeconds`, as `before` compares them.
int32_t firstMsFrom(double fromSeconds) {
    const double lowest = std::numeric_limits<int32_t>::min();
    const double highest = std::numeric_limits<int32_t>::max();
    int32_t ms = static_cast<int32_t>(std::clamp(std::ceil(fromSeconds * 1000.0), lowest, highest));
    while (ms > lowest && secondsOf(ms - 1) >= fromSeconds) --ms;
    while (ms < highest && secondsOf(ms) < fromSeconds) ++ms;
    return ms;
}

}  // namespace

void addTimeRangeOptions(CLI::App& app, TimeRangeOptions& options) {
    app.add_option("--from", options.fromSeconds,
                   "keep the coordinate records from this time on (seconds) and each object's "
                   "last one before it, so that every object starts where it was then; the "
                   "simulation and object records are always kept")
        ->type_name("T");
    app.add_option("--to", options.toSeconds, "keep the coordinate records up to this time")
        ->type_name("T");
}

std::string timeRangeProblem(const TimeRangeOptions& options) {
    std::ostringstream problem;
    // The command line reads "nan" as a number; no record time compares with it.
    for (const auto& [name, seconds] :
         {std::pair{"--from", options.fromSeconds}, std::pair{"--to", options.toSeconds}}) {
        if (seconds && std::isnan(*seconds)) {
            problem << name << " " << *seconds << " is no time";
            return problem.str();
        }
    }
    if (!options.fromSeconds || !options.toSeconds || *options.fromSeconds <= *options.toSeconds)
        return std::string();
    problem << "--from " << *options.fromSeconds << " is after --to " << *options.toSeconds;
    return problem.str();
}

TimeRange::TimeRange(const TimeRangeOptions& options) : options_(options) {
    if (options.fromSeconds) firstMs_ = firstMsFrom(*options.fromSeconds);
}

bool TimeRange::keeps(int type, int32_t timeMs) const {
    if (type != kCoordinateType) return true;
    return !before(timeMs) && (!options_.toSeconds || secondsOf(timeMs) <= *options_.toSeconds);
}

bool TimeRange::before(int32_t timeMs) const {
    return options_.fromSeconds && secondsOf(timeMs) < *options_.fromSeconds;
}

int32_t TimeRange::pacedTimeMs(int32_t timeMs) const {
    return firstMs_ ? std::max(timeMs, *firstMs_) : timeMs;
}

int32_t TimeRange::timeOf(const unsigned char* message) {
    return wire::getInt32LE(message + wire::coordinate::kTime);
}

bool TimeRangeCut::admits(const unsigned char* message, const Emit& emitHeld) {
    ++seen_;
    if (message[0] == kSimInitializationType) {
        // The run before ends here: its held poses belong to it, not to the next one.
        release(emitHeld);
        holding_ = true;
        return true;
    }
    if (message[0] != kCoordinateType) return true;
    const int32_t time = TimeRange::timeOf(message);
    if (!range_.before(time)) {
        release(emitHeld);
        return range_.keeps(kCoordinateType, time);
    }
    if (holding_) {
        Held& held = held_[message[wire::coordinate::kObjectIndex]];
        held.order = seen_;
        std::copy(message, message + held.message.size(), held.message.begin());
    }
    return false;
}

void TimeRangeCut::end(const Emit& emitHeld) { release(emitHeld); }

void TimeRangeCut::release(const Emit& emitHeld) {
    holding_ = false;
    std::vector<const Held*> inOrder;
    for (const auto& [index, held] : held_) inOrder.push_back(&held);
    std::sort(inOrder.begin(), inOrder.end(),
              [](const Held* a, const Held* b) { return a->order < b->order; });
    for (const Held* held : inOrder) emitHeld(held->message.data(), held->message.size());
    held_.clear();
}

}  // namespace wenlox::tools
