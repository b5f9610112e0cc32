// The messages of a recording, read from a .rec or a .mcap file, and written to either.
#ifndef WENLOX_TOOLS_CONVERT_RECORDINGSTREAMS_H
#define WENLOX_TOOLS_CONVERT_RECORDINGSTREAMS_H

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "tools/common/RecordingFileKind.h"
#include "tools/formats/McapRecording.h"

namespace wenlox::tools {

using MessageHandler = std::function<void(const unsigned char* message, std::size_t length)>;
using StopRequest = std::function<bool()>;

// Thrown from inside a read when the stop request says so.
struct ConversionInterrupted {};

// How a read ended: whole, or with a damage that `problem` describes (what was whole is
// still handed on).
struct ReadEnd {
    bool damaged = false;
    std::string problem;
};

// Hands every whole message of the file to `handler`, in order; throws ToolError when the
// file cannot be read, ConversionInterrupted when `stop` says so between two pieces.
ReadEnd readRecording(const std::string& path, RecordingKind kind, const MessageHandler& handler,
                      const StopRequest& stop);

class MessageOutput {
public:
    virtual ~MessageOutput() = default;
    virtual void message(const unsigned char* bytes, std::size_t length) = 0;
    // Throws ToolError when what was written did not reach the file.
    virtual void close() = 0;
};

std::unique_ptr<MessageOutput> recOutput(const std::string& path);
std::unique_ptr<MessageOutput> mcapOutput(const std::string& path,
                                          const formats::RecordingOptions& options);

}  // namespace wenlox::tools

#endif
