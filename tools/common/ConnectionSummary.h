// What one connection (or one input file) delivered, handed to every sink at its end.
#ifndef WENLOX_TOOLS_COMMON_CONNECTIONSUMMARY_H
#define WENLOX_TOOLS_COMMON_CONNECTIONSUMMARY_H

#include <cstdint>
#include <optional>
#include <string>

namespace wenlox::tools {

// Why a connection's stream stopped.
enum class StreamEnd {
    peerClosed,          // the sender closed in order, nothing held back
    endOfInput,          // an input file was read to its end, nothing held back
    truncated,           // the stream stopped inside a message
    desynchronised,      // the next byte is no record type
    receiveError,        // the transport threw
    interrupted,         // Ctrl-C while the connection was in progress
    firstRecordTimeout,  // bytes came, but no whole record within the first-record timeout
};

struct ConnectionSummary {
    int connectionNumber = 0;
    // Set when the records came from a recording file instead of a connection.
    std::string inputFile;

    int64_t simulationRecords = 0;
    int64_t objectRecords = 0;
    int64_t coordinateRecords = 0;

    // Simulated time covered, in milliseconds: the earliest and latest time stamp of the
    // coordinate records (the other records carry 0). Empty without coordinate records.
    std::optional<int32_t> firstTimeMs;
    std::optional<int32_t> lastTimeMs;

    int64_t bytes = 0;
    // Wall-clock time from the connection's start to its end; empty for an input file.
    std::optional<double> wallSeconds;

    StreamEnd end = StreamEnd::peerClosed;
    // For truncated and desynchronised streams: where in the stream parsing stopped, the
    // bytes held from there on, and the first of them (the offending byte).
    int64_t stopOffset = 0;
    int64_t bytesHeld = 0;
    int firstHeldByte = -1;
    // For receive errors: the transport's text; for a first-record timeout, the timeout
    // ("10 s").
    std::string errorText;

    int64_t records() const { return simulationRecords + objectRecords + coordinateRecords; }
    // Records per second of wall-clock time; empty when there is no wall time to divide by.
    std::optional<double> recordsPerSecond() const {
        if (!wallSeconds || *wallSeconds <= 0.0) return std::nullopt;
        return static_cast<double>(records()) / *wallSeconds;
    }
    // A stream that broke (as opposed to one that ended or was interrupted).
    bool damaged() const {
        return end == StreamEnd::truncated || end == StreamEnd::desynchronised ||
               end == StreamEnd::receiveError || end == StreamEnd::firstRecordTimeout;
    }
};

}  // namespace wenlox::tools

#endif
