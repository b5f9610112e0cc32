// What the receive thread hands to the outlets that serve the stream live (the view, the
// Foxglove feed): plain copies of the decoded records, so that nothing of the receive
// buffer is kept past the call.
#ifndef WENLOX_TOOLS_OUTLETS_FEEDEVENTS_H
#define WENLOX_TOOLS_OUTLETS_FEEDEVENTS_H

#include <cstdint>
#include <string>
#include <variant>

class SimData;
class CoordinateData;

namespace wenlox::tools {

// Every event but a replay's state names the connection it came from: runs of
// different connections go on side by side. 0 is the connection of a caller
// that names none, taken as the one that started last.
struct RunStarted {
    int connection = 0;
};

struct SimulationInfo {
    int32_t time = 0;
    std::string name;  // raw bytes of the field, up to its first zero byte
    int32_t duration = 0;
    int objectCount = 0;
    int connection = 0;
};

struct ObjectInfo {
    int32_t time = 0;
    int index = 0;
    int parent = 255;
    std::string meshName;
    std::string objectName;
    float geometry[9] = {};
    int updateRate = 0;
    int connection = 0;
};

struct CoordinateSample {
    int32_t time = 0;
    uint8_t index = 0;
    uint8_t attributes[3] = {};
    float values[6] = {};
    int32_t connection = 0;
};

struct RunEnded {
    int connection = 0;
};

// Where a replay stands, for the pages that control it: paused or playing, the
// recording's first and last coordinate times (ms), and how often it has been
// started over for a seek backwards.
struct SourceState {
    bool paused = false;
    int32_t start = 0;
    int32_t end = 0;
    uint64_t rewinds = 0;
};

using FeedEvent =
    std::variant<RunStarted, SimulationInfo, ObjectInfo, CoordinateSample, RunEnded, SourceState>;

// The connection an event came from (0 for a replay's state, which has none).
int connectionOf(const FeedEvent& event);

// Copies a decoded record of `connection`; false for a record of no known type.
bool eventFromRecord(const SimData& record, FeedEvent* event, int connection = 0);

// The copy of a coordinate record, the bulk of the stream, without the detour
// through a general event.
CoordinateSample sampleFromRecord(const CoordinateData& record, int connection = 0);

}  // namespace wenlox::tools

#endif
