// The ecosystem's formats in the receiving tools: --foxglove and its options, --record
// FILE.mcap, and reading a .mcap recording as the stream it recorded.
#ifndef WENLOX_TOOLS_FORMATS_FORMATSCOMMAND_H
#define WENLOX_TOOLS_FORMATS_FORMATSCOMMAND_H

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FoxgloveFeed.h"
#include "McapInput.h"
#include "Rotation.h"
#include "tools/common/RecordSink.h"

namespace CLI {
class App;
}

namespace wenlox::tools::formats {

struct FormatsCommandOptions {
    std::string feedEndpoint;  // [ADDR:]PORT; empty: no feed
    std::vector<std::string> allowedOrigins;
    RotationReading rotation;
};

// Adds --foxglove [[ADDR:]PORT], --foxglove-origin URL, --angle-unit and --angle-order, and
// kFormatsHelp to the help's footer.
void addFormatsOptions(CLI::App& app, FormatsCommandOptions& options);

extern const char* const kFormatsHelp;

// A recording path that names the container format (by its extension, .mcap).
bool isMcapPath(const std::string& path);

// The feed, serving; null when none was asked for. Prints its URL on `status`. Throws
// ToolError (a bad endpoint, a port in use, a mesh folder that is none).
std::unique_ptr<FoxgloveFeed> startFeed(const FormatsCommandOptions& options,
                                        const std::string& meshDir, std::ostream& status);

// The sink that records to `path` in the container format (McapRecordingSink.h says what
// `openFirstFileNow` does). Throws ToolError.
std::unique_ptr<RecordSink> mcapRecordingSink(const std::string& path,
                                              const FormatsCommandOptions& options,
                                              const std::string& meshDir, std::ostream& status,
                                              bool openFirstFileNow = true);

// A recording file as the stream it holds: a .rec as it is, a .mcap (found by its magic)
// through its /wenlox/raw channel. Throws ToolError when the file cannot be opened.
class RecordingFile {
public:
    explicit RecordingFile(const std::string& path);
    std::istream& stream() { return *stream_; }
    // A .mcap recording that was cut off (every whole chunk was still read).
    bool truncated() const { return raw_ && raw_->truncated(); }
    // "PATH: the recording is cut off after its last whole chunk".
    std::string truncationText() const;

private:
    std::string path_;
    std::unique_ptr<std::istream> file_;
    std::unique_ptr<RawStreamBuffer> raw_;
    std::unique_ptr<std::istream> rawStream_;
    std::istream* stream_ = nullptr;
};

}  // namespace wenlox::tools::formats

#endif
