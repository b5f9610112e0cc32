#include "ViewCommand.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <filesystem>
#include <thread>

#include "ReplayPacing.h"
#include "ViewControl.h"
#include "tools/common/FileReceiver.h"
#include "tools/common/ToolError.h"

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
                                    std::ostream& status) {
    ViewEndpoint endpoint = parseViewEndpoint(options.endpoint);
    ViewOptions settings;
    settings.address = endpoint.address;
    settings.port = endpoint.port;
    settings.meshDir = options.meshDir;
    settings.webDir = defaultWebDir(nullptr);
    settings.replay = replay;
    settings.maxConnections = options.maxConnections;
    settings.report = [&status](const std::string& line) { status << line + "\n" << std::flush; };
    auto view = std::make_unique<LiveView>(settings);
    status << "live view: " << view->url() << std::endl;
    if (!std::filesystem::exists(settings.webDir / "index.html"))
        status << "live view: the page is missing from " << settings.webDir.string()
               << " (it is built beside the executable)" << std::endl;
    if (!view->accessNotice().empty()) status << "live view: " << view->accessNotice() << std::endl;
    return view;
}

ViewSink::ViewSink(LiveView& view, std::optional<double> pace, std::function<bool()> stopRequested)
    : view_(view) {
    if (pace) pacer_.emplace(*pace, std::move(stopRequested));
}

void ViewSink::connectionStarted(int connectionNumber) {
    if (pacer_) pacer_->restart();
    connection_ = connectionNumber;
    view_.connectionStarted(connectionNumber);
}

void ViewSink::record(const SimData& record, const MessageBytes&) {
    if (pacer_ && record.getType() == kCoordinateType &&
        !pacer_->waitUntilDue(record.time / 1000.0))
        pacer_.reset();
    view_.record(record, connection_);
}

void ViewSink::connectionEnded(const ConnectionSummary&) { view_.connectionEnded(connection_); }

namespace {

// Thrown out of the receive loop when a seek asks for the recording's start.
struct ReplayRewound {};

// Hands a recording to the view, paced so that pages can pause and seek it.
class ReplaySink : public RecordSink {
public:
    ReplaySink(LiveView& view, ReplayPacing& pacing) : view_(view), pacing_(pacing) {}

    void connectionStarted(int connectionNumber) override {
        view_.connectionStarted(connectionNumber);
    }

    void record(const SimData& record, const MessageBytes&) override {
        if (!stopped_ && record.getType() == kCoordinateType) {
            ReplayPacing::Due due = pacing_.waitUntilDue(record.time);
            if (due == ReplayPacing::Due::rewind) throw ReplayRewound();
            // Once a stop is requested, the rest goes at once.
            stopped_ = due == ReplayPacing::Due::stop;
        }
        view_.record(record);
    }

    void connectionEnded(const ConnectionSummary&) override { view_.connectionEnded(); }

private:
    LiveView& view_;
    ReplayPacing& pacing_;
    bool stopped_ = false;
};

// The first and last coordinate times of a recording, for the pages' seek.
class ExtentSink : public RecordSink {
public:
    void record(const SimData& record, const MessageBytes&) override {
        if (record.getType() != kCoordinateType) return;
        if (!seen_ || record.time < extent_.start) extent_.start = record.time;
        if (!seen_ || record.time > extent_.end) extent_.end = record.time;
        seen_ = true;
    }
    SourceState extent() const { return extent_; }

private:
    SourceState extent_;
    bool seen_ = false;
};

void obey(ReplayPacing& pacing, const ViewControl& control) {
    switch (control.action) {
    case ViewControl::Action::pause:
        return pacing.pause();
    case ViewControl::Action::play:
        return pacing.play();
    case ViewControl::Action::seek:
        return pacing.seek(control.time);
    }
}

// A FIFO or a device reads only once: it plays through, without the pages' controls.
int playOnce(const std::string& path, const ViewCommandOptions& options, std::ostream& out,
             const std::function<bool()>& stopRequested, const RecordingOpener& open) {
    std::unique_ptr<LiveView> view = startView(options, true, out);
    ViewSink sink(*view, options.pace.value_or(1.0), stopRequested);
    ConnectionSummary summary = open(path, stopRequested)->receive(sink);
    out << "played " << summary.records() << " records from " << path
        << " into the view; Ctrl-C ends" << std::endl;
    serveUntilStopped(stopRequested);
    return summary.damaged() ? 2 : 0;
}

}  // namespace

int playIntoView(const std::string& path, const ViewCommandOptions& options, std::ostream& out,
                 const std::function<bool()>& stopRequested, const RecordingOpener& open) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored))
        return playOnce(path, options, out, stopRequested, open);
    ExtentSink measured;
    open(path, stopRequested)->receive(measured);
    SourceState source = measured.extent();
    // Declared before the view, whose server thread calls into it until the view is gone.
    ReplayPacing pacing(options.pace.value_or(1.0), stopRequested);
    std::unique_ptr<LiveView> view = startView(options, true, out);
    pacing.onChange([&](bool paused, uint64_t rewinds) {
        source.paused = paused;
        source.rewinds = rewinds;
        view->sourceState(source);
    });
    view->sourceState(source);
    view->setControlHandler([&pacing](const ViewControl& control) { obey(pacing, control); });
    ReplaySink sink(*view, pacing);
    ConnectionSummary summary;
    bool told = false;
    for (;;) {
        try {
            summary = open(path, stopRequested)->receive(sink);
        } catch (const ReplayRewound&) {
            view->connectionEnded();
            pacing.startedOver();
            continue;
        }
        if (!told)
            out << "played " << summary.records() << " records from " << path
                << " into the view; Ctrl-C ends" << std::endl;
        told = true;
        if (pacing.waitAtEnd() == ReplayPacing::Due::stop) break;
        pacing.startedOver();
    }
    return summary.damaged() ? 2 : 0;
}

void ViewOutlet::start(const OutletStart& start) {
    if (options_.endpoint.empty()) return;
    fromFile_ = start.fromFile;
    stopRequested_ = start.stopRequested;
    view_ = startView(options_, start.fromFile, *start.status);
}

std::unique_ptr<RecordSink> ViewOutlet::sinkForRun(const RunContext&) {
    if (!view_) return nullptr;
    // A recording is shown at the pace it was simulated.
    std::optional<double> pace;
    if (fromFile_) pace = 1.0;
    return std::make_unique<ViewSink>(*view_, pace, stopRequested_);
}

void ViewOutlet::serveUntilStopped(const std::function<bool()>& stopRequested) {
    if (view_) view::serveUntilStopped(stopRequested);
}

void serveUntilStopped(const std::function<bool()>& stopRequested) { waitForStop(stopRequested); }

}  // namespace wenlox::tools::view
