#include "RecvOutlets.h"

#include "RecvCommand.h"
#include "tools/outlets/FormatOutlet.h"
#include "tools/outlets/LiveRecords.h"
#include "tools/outlets/RecordingOutlet.h"
#ifdef WENLOX_WITH_VIEW
#include "tools/view/ViewCommand.h"
#endif
#ifdef WENLOX_WITH_FORMATS
#include "tools/formats/FormatsCommand.h"
#endif
#ifdef WENLOX_WITH_PUBLISH
#include "tools/publish/PublishOutlet.h"
#else
#include <CLI/CLI.hpp>
#endif

namespace wenlox::tools {

#ifndef WENLOX_WITH_PUBLISH
namespace {

// The build has no NATS client: --help says what is missing.
class NoNatsNote : public Outlet {
public:
    void addOptions(CLI::App& app) override {
        app.footer(
            "This build has no NATS client: --publish, --list-runs and --input "
            "nats://HOST:PORT are absent.");
    }
    void start(const OutletStart&) override {}
    std::unique_ptr<RecordSink> sinkForRun(const RunContext&) override { return nullptr; }
};

}  // namespace
#endif

RecvParts recvParts(RecvOptions& options) {
    RecvParts parts;
    parts.openRecording = openStreamRecording;
    ContainerRecorder container;
#ifdef WENLOX_WITH_FORMATS
    container = formats::mcapRecorder(options.formats, options.view.meshDir);
    parts.openRecording = formats::openRecording;
#endif
    // The recording first: a path that cannot be written fails before anything is printed.
    parts.outlets.push_back(
        std::make_unique<RecordingOutlet>(options.recordPath, options.inputPath, container));
    parts.outlets.push_back(std::make_unique<FormatOutlet>(options.format));
    // The view and the feed read one inbox: each record is handed over once, for both.
    [[maybe_unused]] auto live = std::make_shared<LiveRecords>();
#ifdef WENLOX_WITH_VIEW
    parts.outlets.push_back(std::make_unique<view::ViewOutlet>(options.view, live));
#endif
#ifdef WENLOX_WITH_FORMATS
    parts.outlets.push_back(
        std::make_unique<formats::FeedOutlet>(options.formats, options.view.meshDir, live));
#endif
#ifdef WENLOX_WITH_PUBLISH
    parts.outlets.push_back(
        std::make_unique<publish::PublishOutlet>(options.publish, options.quiet));
    parts.openRecording = publish::natsOrRecording(options.publish, parts.openRecording);
    parts.instead = [&options](std::ostream& out, std::ostream& status) {
        return publish::listRunsInstead(options.publish, out, status);
    };
#else
    parts.outlets.push_back(std::make_unique<NoNatsNote>());
#endif
    return parts;
}

}  // namespace wenlox::tools
