// A recording opened for reading as the stream it recorded: a .rec file (or a FIFO), or
// any container the build reads (tools/formats gives .mcap). The tool's one list of parts
// says which kinds it reads; the rest of the tool only sees this interface.
#ifndef WENLOX_TOOLS_OUTLETS_RECORDINGINPUT_H
#define WENLOX_TOOLS_OUTLETS_RECORDINGINPUT_H

#include <functional>
#include <memory>
#include <string>

#include "tools/common/FileReceiver.h"

namespace wenlox::tools {

class RecordingInput {
public:
    virtual ~RecordingInput() = default;

    // A stop request came while waiting to open it (a FIFO with no writer).
    virtual bool stopped() const = 0;
    // Reads it to its end into `sinks`, as receiveStream does. Throws ToolError.
    virtual ConnectionSummary receive(RecordSink& sinks) = 0;
    // What cut the recording short besides its stream, once read: empty, or a whole
    // phrase naming the file.
    virtual std::string truncation() const { return std::string(); }
};

// Opens `path`; throws ToolError when it cannot be opened.
using RecordingOpener = std::function<std::unique_ptr<RecordingInput>(
    const std::string& path, const StopRequest& stopRequested)>;

// The stream as it was written (.rec), the kind every build reads.
std::unique_ptr<RecordingInput> openStreamRecording(const std::string& path,
                                                    const StopRequest& stopRequested);

}  // namespace wenlox::tools

#endif
