// A time range of a recording, as wenlox-convert and wenlox-play keep it with --from T and
// --to T (seconds): the coordinate records stamped within it, every simulation and object
// record, and each object's last coordinate record from before the range, so that what is
// kept of a run is a whole, shorter run in which every object starts where it was at T.
#ifndef WENLOX_TOOLS_COMMON_TIMERANGE_H
#define WENLOX_TOOLS_COMMON_TIMERANGE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "records/WireFormat.h"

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
    explicit TimeRange(const TimeRangeOptions& options = {});

    // A record of `type` stamped `timeMs` lies within the range (the simulation and object
    // records always do).
    bool keeps(int type, int32_t timeMs) const;
    // A coordinate record stamped `timeMs` comes before --from.
    bool before(int32_t timeMs) const;

    // The time a kept record is paced by: a pose kept from before --from stands for where
    // its object was at --from, so it goes at once with the range's first records instead
    // of holding the replay back by the time that was cut.
    int32_t pacedTimeMs(int32_t timeMs) const;

    static int32_t timeOf(const unsigned char* message);

private:
    TimeRangeOptions options_;
    std::optional<int32_t> firstMs_;  // the earliest whole millisecond at or after --from
};

// Cuts a stream of whole messages to a time range, streaming: each object's newest
// coordinate record from before --from is held (one per object index) and handed on
// unchanged, in the stream's order, just before the first coordinate record at or after
// --from, or where its run ends (the next simulation record, or the stream's end).
class TimeRangeCut {
public:
    using Emit = std::function<void(const unsigned char* message, std::size_t length)>;

    explicit TimeRangeCut(const TimeRangeOptions& options) : range_(options) {}

    // One message of the stream. Hands on first, through `emitHeld`, what was held for
    // this point; true when `message` itself is kept.
    bool admits(const unsigned char* message, const Emit& emitHeld);
    // The stream ended: hands on what is still held.
    void end(const Emit& emitHeld);

private:
    struct Held {
        uint64_t order = 0;
        std::array<unsigned char, wire::coordinate::kLength> message{};
    };

    void release(const Emit& emitHeld);

    TimeRange range_;
    bool holding_ = true;
    uint64_t seen_ = 0;
    std::map<int, Held> held_;  // by object index
};

}  // namespace wenlox::tools

#endif
