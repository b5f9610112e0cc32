#include "FormatsCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "McapRecordingSink.h"
#include "RawReplay.h"
#include "RotationOptions.h"
#include "tools/common/ToolError.h"
#include "tools/view/LiveView.h"

namespace wenlox::tools::formats {

namespace {

std::string defaultFeedEndpoint() { return "127.0.0.1:" + std::to_string(kDefaultFeedPort); }

MessageOptions messageOptions(const FormatsCommandOptions& options, const std::string& meshDir) {
    // The channels' mesh reader only asserts that its folder exists; the user is told here.
    std::error_code error;
    if (!meshDir.empty() && !std::filesystem::is_directory(meshDir, error))
        throw ToolError("load meshes from", meshDir, "it is no folder");
    MessageOptions messages;
    messages.rotation = options.rotation;
    messages.meshDir = meshDir;
    return messages;
}

}  // namespace

const char* const kFormatsHelp =
    "--foxglove serves the run in the Foxglove WebSocket protocol (v1, JSON) to the viewers of\n"
    "the robotics ecosystem, on 127.0.0.1 and port 8765 unless given otherwise; open the URL it\n"
    "prints in the viewer as a Foxglove WebSocket connection. On loopback it answers only to\n"
    "names of this computer; a viewer running in a browser tab is let in only when its origin\n"
    "is given with --foxglove-origin. On any other address it serves only clients that give\n"
    "its access token (ws://HOST:8765/?token=..., as printed). --record FILE.mcap writes an MCAP\n"
    "recording of the same channels plus /wenlox/raw, the stream byte for byte; --input and\n"
    "wenlox-play read a .mcap recording back through /wenlox/raw. --angle-unit and --angle-order\n"
    "choose how values 3-5 are read as a rotation in both.";

void addFormatsOptions(CLI::App& app, FormatsCommandOptions& options) {
    const std::string footer = app.get_footer();
    app.footer(footer.empty() ? kFormatsHelp : footer + "\n\n" + kFormatsHelp);
    CLI::Option* feed =
        app.add_option("--foxglove", options.feedEndpoint,
                       "serve the Foxglove WebSocket feed on [ADDR:]PORT (default " +
                           defaultFeedEndpoint() + ")")
            ->type_name("[ADDR:]PORT")
            ->expected(0, 1)
            ->default_str(defaultFeedEndpoint())
            ->default_val("")
            ->each([&options](const std::string& value) {
                options.feedEndpoint = value.empty() ? defaultFeedEndpoint() : value;
            });
    app.add_option("--foxglove-origin", options.allowedOrigins,
                   "let a browser page from this origin (such as https://viewer.example) read "
                   "the feed; may be given again")
        ->type_name("URL")
        ->default_str("")  // none by default; not the "[]" of an empty list
        ->take_all();
    addRotationOptions(app, options.rotation);
    web::addWebAccessOptions(app);
    // A bare --foxglove takes no value, and CLI11 then calls no value callback. The view
    // holds the app's parse-complete callback, so this takes the final one.
    app.final_callback([feed, &options] {
        if (feed->count() > 0 && options.feedEndpoint.empty())
            options.feedEndpoint = defaultFeedEndpoint();
    });
}

bool isMcapPath(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".mcap";
}

std::unique_ptr<FoxgloveFeed> startFeed(const FormatsCommandOptions& options,
                                        const std::string& meshDir, std::ostream& status,
                                        const LiveRecords::Seat* seat) {
    if (options.feedEndpoint.empty()) return nullptr;
    FeedOptions settings;
    try {
        view::ViewEndpoint endpoint = view::parseViewEndpoint(options.feedEndpoint);
        settings.address = endpoint.address;
        settings.port = endpoint.port;
    } catch (const ToolError&) {
        throw ToolError("serve the feed on", options.feedEndpoint,
                        "expected [ADDR:]PORT with PORT 0 to 65535");
    }
    settings.messages = messageOptions(options, meshDir);
    settings.allowedOrigins = options.allowedOrigins;
    settings.report = [&status](const std::string& line) { status << line + "\n" << std::flush; };
    if (seat) {
        settings.inbox = seat->inbox;
        settings.inboxReader = seat->reader;
    }
    auto feed = std::make_unique<FoxgloveFeed>(settings);
    status << "foxglove feed: " << feed->url() << std::endl;
    if (!feed->accessNotice().empty())
        status << "foxglove feed: " << feed->accessNotice() << std::endl;
    return feed;
}

std::unique_ptr<RecordSink> mcapRecordingSink(const std::string& path,
                                              const FormatsCommandOptions& options,
                                              const std::string& meshDir, std::ostream& status,
                                              bool openFirstFileNow) {
    RecordingOptions recording;
    recording.messages = messageOptions(options, meshDir);
    return std::make_unique<McapRecordingSink>(path, recording, status, openFirstFileNow);
}

void FeedOutlet::start(const OutletStart& start) {
    if (options_.feedEndpoint.empty()) return;
    std::optional<LiveRecords::Seat> seat;
    if (live_) seat = live_->join();
    feed_ = startFeed(options_, meshDir_, *start.status, seat ? &*seat : nullptr);
    handsOver_ = !seat || seat->handsOver;
}

std::unique_ptr<RecordSink> FeedOutlet::sinkForRun(const RunContext&) {
    if (!feed_ || !handsOver_) return nullptr;
    return std::make_unique<FoxgloveFeedSink>(*feed_);
}

void FeedOutlet::serveUntilStopped(const std::function<bool()>& stopRequested) {
    if (feed_) waitForStop(stopRequested);
}

ContainerRecorder mcapRecorder(const FormatsCommandOptions& options, const std::string& meshDir) {
    return [&options, &meshDir](const std::string& path, std::ostream& status,
                                bool openFirstFileNow) -> std::unique_ptr<RecordSink> {
        if (!isMcapPath(path)) return nullptr;
        return mcapRecordingSink(path, options, meshDir, status, openFirstFileNow);
    };
}

namespace {

// The file opened as a .rec first, so that a FIFO or a file of the wrong kind is met as
// everywhere else; a regular file with the container's magic is then read as one.
class AnyRecording : public RecordingInput {
public:
    AnyRecording(const std::string& path, const StopRequest& stopRequested)
        : stopRequested_(stopRequested), file_(path, stopRequested) {
        if (!file_.stopped()) mcap_ = std::make_unique<McapStreamFile>(path);
    }

    bool stopped() const override { return file_.stopped(); }
    ConnectionSummary receive(RecordSink& sinks) override {
        if (mcap_ && *mcap_) return mcap_->receive(sinks, stopRequested_);
        return file_.receive(sinks);
    }
    std::string truncation() const override {
        return mcap_ && mcap_->truncated() ? mcap_->truncationText() : std::string();
    }

private:
    StopRequest stopRequested_;
    RecordingFile file_;
    std::unique_ptr<McapStreamFile> mcap_;
};

}  // namespace

std::unique_ptr<RecordingInput> openRecording(const std::string& path,
                                              const StopRequest& stopRequested) {
    return std::make_unique<AnyRecording>(path, stopRequested);
}

}  // namespace wenlox::tools::formats
