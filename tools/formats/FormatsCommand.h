// The ecosystem's formats in the receiving tools: --foxglove and its options, --record
// FILE.mcap, and reading a .mcap recording as the stream it recorded.
#ifndef WENLOX_TOOLS_FORMATS_FORMATSCOMMAND_H
#define WENLOX_TOOLS_FORMATS_FORMATSCOMMAND_H

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FormatsCommandOptions.h"
#include "FoxgloveFeed.h"
#include "FoxgloveFeedSink.h"
#include "McapInput.h"
#include "Rotation.h"
#include "tools/common/FileReceiver.h"
#include "tools/common/RecordSink.h"
#include "tools/outlets/Outlet.h"
#include "tools/outlets/RecordingInput.h"
#include "tools/outlets/RecordingOutlet.h"

namespace CLI {
class App;
}

namespace wenlox::tools::formats {

// Adds --foxglove [[ADDR:]PORT], --foxglove-origin URL, --angle-unit and --angle-order, and
// kFormatsHelp to the help's footer.
void addFormatsOptions(CLI::App& app, FormatsCommandOptions& options);

extern const char* const kFormatsHelp;

// A recording path that names the container format (by its extension, .mcap).
bool isMcapPath(const std::string& path);

// The feed, serving; null when none was asked for. Prints its URL on `status`. Throws
// ToolError (a bad endpoint, a port in use, a mesh folder that is none).
std::unique_ptr<FollowedFeed> startFeed(const FormatsCommandOptions& options,
                                        const std::string& meshDir, std::ostream& status);

// The sink that records to `path` in the container format (McapRecordingSink.h says what
// `openFirstFileNow` does). Throws ToolError.
std::unique_ptr<RecordSink> mcapRecordingSink(const std::string& path,
                                              const FormatsCommandOptions& options,
                                              const std::string& meshDir, std::ostream& status,
                                              bool openFirstFileNow = true);

// A .mcap recording, read as the stream it recorded through its /wenlox/raw channel. Only a
// regular file that starts with the container's magic is opened (a FIFO is left unread for
// the tools' own reader); otherwise the object is false and the caller reads the file as a
// .rec. Throws ToolError when the file cannot be opened.
class McapStreamFile {
public:
    explicit McapStreamFile(const std::string& path);
    explicit operator bool() const { return raw_ != nullptr; }

    // As receiveStream, reading the recording's stream. Throws ToolError for a damaged file.
    ConnectionSummary receive(RecordSink& sinks, const StopRequest& stopRequested);
    // The recording was cut off (every whole chunk was still read).
    bool truncated() const { return raw_ && raw_->truncated(); }
    // "PATH: the recording is cut off after its last whole chunk".
    std::string truncationText() const;

private:
    std::string path_;
    std::unique_ptr<std::istream> file_;
    std::unique_ptr<RawStreamBuffer> raw_;
};

// --foxglove as an outlet of a receiving tool (with the channels' options, which .mcap
// recordings share): `options` and `meshDir` are read when started.
class FeedOutlet : public Outlet {
public:
    FeedOutlet(FormatsCommandOptions& options, const std::string& meshDir)
        : options_(options), meshDir_(meshDir) {}

    void addOptions(CLI::App& app) override { addFormatsOptions(app, options_); }
    void start(const OutletStart& start) override;
    std::unique_ptr<RecordSink> sinkForRun(const RunContext& run) override;
    void serveUntilStopped(const std::function<bool()>& stopRequested) override;

private:
    FormatsCommandOptions& options_;
    const std::string& meshDir_;
    std::unique_ptr<FollowedFeed> feed_;
};

// --record FILE.mcap for the recording outlet; `options` and `meshDir` are read when a
// recording starts.
ContainerRecorder mcapRecorder(const FormatsCommandOptions& options, const std::string& meshDir);

// Opens a .mcap recording (by its content) as its stream, anything else as a .rec.
std::unique_ptr<RecordingInput> openRecording(const std::string& path,
                                              const StopRequest& stopRequested);

}  // namespace wenlox::tools::formats

#endif
