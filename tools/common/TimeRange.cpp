#include "TimeRange.h"

#include <CLI/CLI.hpp>
#include <sstream>

#include "records/Records.h"
#include "records/WireFormat.h"

namespace wenlox::tools {

void addTimeRangeOptions(CLI::App& app, TimeRangeOptions& options) {
    app.add_option("--from", options.fromSeconds,
                   "keep the coordinate records from this time on (seconds); the simulation and "
                   "object records are always kept")
        ->type_name("T");
    app.add_option("--to", options.toSeconds, "keep the coordinate records up to this time")
        ->type_name("T");
}

std::string timeRangeProblem(const TimeRangeOptions& options) {
    if (!options.fromSeconds || !options.toSeconds || *options.fromSeconds <= *options.toSeconds)
        return std::string();
    std::ostringstream problem;
    problem << "--from " << *options.fromSeconds << " is after --to " << *options.toSeconds;
    return problem.str();
}

bool TimeRange::keeps(int type, int32_t timeMs) const {
    if (type != kCoordinateType) return true;
    // In seconds, as the bounds were written: 1005 ms is the nearest double to 1.005, as
    // `--to 1.005` is, where 1.005 * 1000 falls just below 1005.
    const double seconds = timeMs / 1000.0;
    return (!options_.fromSeconds || seconds >= *options_.fromSeconds) &&
           (!options_.toSeconds || seconds <= *options_.toSeconds);
}

bool TimeRange::keeps(const unsigned char* message) const {
    return keeps(message[0], message[0] == kCoordinateType ? timeOf(message) : 0);
}

int32_t TimeRange::timeOf(const unsigned char* message) {
    return wire::getInt32LE(message + wire::coordinate::kTime);
}

}  // namespace wenlox::tools
