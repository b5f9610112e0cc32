// Records, streams and recordings for the formats' suites.
#ifndef WENLOX_TESTS_FORMATS_FORMATFIXTURES_H
#define WENLOX_TESTS_FORMATS_FORMATFIXTURES_H

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "records/Records.h"
#include "records/WireFormat.h"
#include "tests/support/RecordBuilders.h"
#include "tools/formats/McapRecording.h"
#include "tools/formats/RunMessages.h"

namespace wenlox::test {

namespace formats = wenlox::tools::formats;

template <class Record>
std::string messageOf(Record record) {
    const unsigned char* bytes = record.serialize();
    return std::string(reinterpret_cast<const char*>(bytes), wire::messageLength(bytes[0]));
}

// A run of `objects` objects and `steps` coordinate records of each, as the wire has it.
inline std::vector<std::string> runMessages(int objects, int steps,
                                            const std::string& name = "run") {
    std::vector<std::string> messages{messageOf(simulationRecord(name, objects))};
    for (int i = 0; i < objects; ++i)
        messages.push_back(messageOf(objectRecord(i, "object" + std::to_string(i), i ? 0 : 255)));
    for (int step = 0; step < steps; ++step)
        for (int i = 0; i < objects; ++i)
            messages.push_back(
                messageOf(coordinateRecord(step * 20, i, {0.5f * step, 1.0f, -2.0f})));
    return messages;
}

inline std::string joined(const std::vector<std::string>& messages) {
    std::string all;
    for (const std::string& message : messages) all += message;
    return all;
}

// The recording of `messages` in memory.
inline std::string recordingOf(const std::vector<std::string>& messages,
                               formats::RecordingOptions options = {}) {
    std::ostringstream out;
    formats::McapRecording recording(out, "memory.mcap", options);
    for (const std::string& message : messages)
        recording.message(reinterpret_cast<const unsigned char*>(message.data()), message.size());
    recording.close();
    return out.str();
}

inline nlohmann::json parsed(const std::string& text) { return nlohmann::json::parse(text); }

}  // namespace wenlox::test

#endif
