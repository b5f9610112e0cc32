// The original stream of a recording in the container format: the payloads of its
// /wenlox/raw channel, in the order they were written.
#ifndef WENLOX_TOOLS_FORMATS_RAWREPLAY_H
#define WENLOX_TOOLS_FORMATS_RAWREPLAY_H

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "McapReader.h"

namespace wenlox::tools::formats {

struct RawReplaySummary {
    uint64_t messages = 0;
    bool truncated = false;  // the file was cut off; every whole chunk was still read
};

// The one reader of a recording's stream: the /wenlox/raw messages in order, each valid
// until the next call. Throws ToolError as McapReader does.
class RawMessages {
public:
    RawMessages(std::istream& in, const std::string& name) : reader_(in, name) {}

    // The next message; false at the end of the data.
    bool next(std::string_view& message);
    // The recording was cut off (every whole chunk was still read).
    bool truncated() const { return reader_.truncated(); }

private:
    McapReader reader_;
    McapMessage message_;
};

using RawMessageHandler = std::function<void(std::string_view message)>;

// Throws ToolError when the input is no such file or is damaged.
RawReplaySummary replayRawMessages(std::istream& in, const std::string& name,
                                   const RawMessageHandler& handler);
RawReplaySummary replayRawFile(const std::string& path, const RawMessageHandler& handler);

}  // namespace wenlox::tools::formats

#endif
