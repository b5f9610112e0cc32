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
#include "tools/outlets/LiveRecords.h"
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
// ToolError (a bad endpoint, a port in use, a mesh folder that is none). With `seat`, it
// reads that inbox (shared with the view) instead of one of its own.
std::unique_ptr<FoxgloveFeed> startFeed(const FormatsCommandOptions& options,
                                        const std::string& meshDir, std::ostream& status,
                                        const LiveRecords::Seat* seat = nullptr);

// The sink that records to `path` in the container format (McapRecordingSink.h says what
// `openFirstFileNow` does). Throws ToolError.
std::unique_ptr<RecordSink> mcapRecordingSink(const std::string& path,
                                              const FormatsCommandOptions& options,
                                              const std::string& meshDir, std::ostream& status,
                                              bool openFirstFileNow = true);

// --foxglove as an outlet of a receiving tool (with the channels' options, which .mcap
// recordings share): `options` and `meshDir` are read when started. With `live`, it shares
// the records' one hand-over with the view; its sinks hand them over only where it joined
// first.
class FeedOutlet : public Outlet {
public:
    FeedOutlet(FormatsCommandOptions& options, const std::string& meshDir,
               std::shared_ptr<LiveRecords> live = nullptr)
        : options_(options), meshDir_(meshDir), live_(std::move(live)) {}

    void addOptions(CLI::App& app) override { addFormatsOptions(app, options_); }
    void start(const OutletStart& start) override;
    std::unique_ptr<RecordSink> sinkForRun(const RunContext& run) override;
    void serveUntilStopped(const std::function<bool()>& stopRequested) override;

private:
    FormatsCommandOptions& options_;
    const std::string& meshDir_;
    std::shared_ptr<LiveRecords> live_;
    std::unique_ptr<FoxgloveFeed> feed_;
    bool handsOver_ = true;
};

// --record FILE.mcap for the recording outlet; `options` and `meshDir` are read when a
// recording starts.
ContainerRecorder mcapRecorder(const FormatsCommandOptions& options, const std::string& meshDir);

// Opens a .mcap recording (by its content) as its stream, anything else as a .rec.
std::unique_ptr<RecordingInput> openRecording(const std::string& path,
                                              const StopRequest& stopRequested);

}  // namespace wenlox::tools::formats

#endif
