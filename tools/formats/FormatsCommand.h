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
