#include "ViewCommand.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iterator>

#include "tools/common/FileReceiver.h"
#include "tools/common/ToolError.h"
#include "tools/web/Endpoint.h"

namespace wenlox::tools::view {

const char* const kViewHelp =
    "--view serves a live 3-D view of the stream to a web browser, on 127.0.0.1 and port 8760\n"
    "unless given otherwise; open the URL it prints. Only pages that the view serves itself may\n"
    "read its feed, and on loopback it answers only to names of this computer. Given an address\n"
    "beyond loopback (0.0.0.0:8760, or one interface's address), --view and --foxglove serve\n"
    "only requests that carry an access token: one made at start and printed in the URL, or the\n"
    "one in --token-file FILE. --tls-cert FILE --tls-key FILE serve them over HTTPS and WSS.\n"
    "--mesh-dir DIR lets the page load the .gltf, .glb, .obj and .stl files that the object\n"
    "records name, from inside DIR only.";

void addViewOptions(CLI::App& app, ViewCommandOptions& options) {
    app.footer(kViewHelp);
    CLI::Option* view =
        app.add_option("--view", options.endpoint,
                       "serve the live 3-D view on [ADDR:]PORT (default 127.0.0.1:8760)")
            ->type_name("[ADDR:]PORT")
            ->expected(0, 1)
            ->default_str("127.0.0.1:" + std::to_string(kDefaultViewPort))
            ->default_val("")
            ->each([&options](const std::string& value) {
                options.endpoint =
                    value.empty() ? "127.0.0.1:" + std::to_string(kDefaultViewPort) : value;
            });
    app.add_option("--mesh-dir", options.meshDir,
                   "folder whose mesh files the view may load for the objects")
        ->type_name("DIR");
    app.add_option("--view-connections", options.maxConnections,
                   "HTTP and WebSocket connections the view serves at once (the oldest idle "
                   "one makes room for a new one)")
        ->type_name("N")
        ->check(CLI::Range(std::size_t{1}, std::size_t{4096}))
        ->capture_default_str();
    web::addWebAccessOptions(app);
    // A bare --view takes no value, and CLI11 then calls no value callback: the default
    // endpoint is filled in once parsing is complete.
    app.parse_complete_callback([view, &options] {
        if (view->count() > 0 && options.endpoint.empty())
            options.endpoint = "127.0.0.1:" + std::to_string(kDefaultViewPort);
    });
}

std::unique_ptr<LiveView> startView(const ViewCommandOptions& options, bool replay,
                                    std::ostream& status, const LiveRecords::Seat* seat) {
    web::Endpoint endpoint = web::parseEndpoint(options.endpoint, "serve the live view on");
    ViewOptions settings;
    settings.address = endpoint.address;
    settings.port = endpoint.port;
    settings.meshDir = options.meshDir;
    settings.webDir = defaultWebDir(nullptr);
    settings.replay = replay;
    settings.maxConnections = options.maxConnections;
    settings.report = [&status](const std::string& line) { status << line + "\n" << std::flush; };
    if (seat) {
        settings.inbox = seat->inbox;
        settings.inboxReader = seat->reader;
    }
    auto view = std::make_unique<LiveView>(settings);
    status << "live view: " << view->url() << std::endl;
    if (!std::filesystem::exists(settings.webDir / "index.html"))
        status << "live view: the page is missing from " << settings.webDir.string()
               << " (it is built beside the executable)" << std::endl;
    if (!view->accessNotice().empty()) status << "live view: " << view->accessNotice() << std::endl;
    return view;
}

ViewSink::ViewSink(LiveView& view, std::optional<double> pace, std::function<bool()> stopRequested,
                   const TimeRange& range)
    : view_(view), range_(range) {
    if (pace) pacer_.emplace(*pace, std::move(stopRequested));
}

void ViewSink::connectionStarted(int connectionNumber) {
    if (pacer_) pacer_->restart();
    inTime_ = {};
    connection_ = connectionNumber;
    view_.connectionStarted(connectionNumber);
}

const SimData& shownInRange(const SimData& record, const TimeRange& range,
                            CoordinateData& scratch) {
    if (record.getType() != kCoordinateType) return record;
    const int32_t shownMs = range.pacedTimeMs(record.time);
    if (shownMs == record.time) return record;
    const auto& coordinates = static_cast<const CoordinateData&>(record);
    scratch.time = shownMs;
    scratch.objectIndex = coordinates.objectIndex;
    std::copy(std::begin(coordinates.attributes), std::end(coordinates.attributes),
              scratch.attributes);
    std::copy(std::begin(coordinates.values), std::end(coordinates.values), scratch.values);
    return scratch;
}

void ViewSink::record(const SimData& received, const MessageBytes&) {
    const SimData& record = shownInRange(received, range_, shown_);
    if (pacer_ && record.getType() == kCoordinateType &&
        !pacer_->waitUntilDue(record.time / 1000.0)) {
        pacer_.reset();
        stopped_ = true;
    }
    if (!stopped_) inTime_.note(record);
    view_.record(record, connection_);
}

void ViewSink::connectionEnded(const ConnectionSummary&) { view_.connectionEnded(connection_); }

void ViewOutlet::start(const OutletStart& start) {
    if (options_.endpoint.empty()) return;
    fromFile_ = start.fromFile;
    status_ = start.status;
    stopRequested_ = start.stopRequested;
    std::optional<LiveRecords::Seat> seat;
    if (live_) seat = live_->join();
    view_ = startView(options_, start.fromFile, *start.status, seat ? &*seat : nullptr);
    handsOver_ = !seat || seat->handsOver;
}

std::unique_ptr<RecordSink> ViewOutlet::sinkForRun(const RunContext&) {
    if (!view_ || !handsOver_) return nullptr;
    // A recording is shown at the pace it was simulated.
    std::optional<double> pace;
    if (fromFile_) pace = 1.0;
    return std::make_unique<ViewSink>(*view_, pace, stopRequested_);
}

void ViewOutlet::serveUntilStopped(const std::function<bool()>& stopRequested) {
    if (!view_) return;
    // The recording's lines have all been printed: without this one the tool would look
    // finished while it still serves.
    if (fromFile_ && status_)
        *status_ << "live view: the recording stays on " << view_->url()
                 << " until Ctrl-C stops serving it" << std::endl;
    view::serveUntilStopped(stopRequested);
}

void serveUntilStopped(const std::function<bool()>& stopRequested) { waitForStop(stopRequested); }

}  // namespace wenlox::tools::view
