// A time range of a recording, as wenlox-convert and wenlox-play keep it with --from T and
// --to T (seconds): the coordinate records stamped within it, and every simulation and
// object record, so that what is kept of a run is a whole, shorter run.
#ifndef WENLOX_TOOLS_COMMON_TIMERANGE_H
#define WENLOX_TOOLS_COMMON_TIMERANGE_H

#include <cstdint>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace wenlox::tools {

struct TimeRangeOptions {
    std::optional<double> fromSeconds, toSeconds;
};

// Adds --from T and --to T.
void addTimeRangeOptions(CLI::App& app, TimeRangeOptions& options);

// What is wrong with a range as given ("--from 2 is after --to 1"), for the tool to print
// after its name; empty when nothing is.
std::string timeRangeProblem(const TimeRangeOptions& options);

class TimeRange {
public:
    explicit TimeRange(const TimeRangeOptions& options = {}) : options_(options) {}

    // A record of `type` stamped `timeMs`.
    bool keeps(int type, int32_t timeMs) const;
    // A whole message, by its type byte and time stamp.
    bool keeps(const unsigned char* message) const;

    static int32_t timeOf(const unsigned char* message);

private:
    TimeRangeOptions options_;
};

}  // namespace wenlox::tools

#endif
