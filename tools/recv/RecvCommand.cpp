#include "RecvCommand.h"

#include <CLI/CLI.hpp>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "NetworkReceiver.h"
#include "tools/common/CommandLine.h"
#include "tools/common/CsvSink.h"
#include "tools/common/FileReceiver.h"
#include "tools/common/RecordingSink.h"
#include "tools/common/SinkList.h"
#include "tools/common/SummaryPrinter.h"
#include "tools/common/ToolError.h"
#include "tools/common/VersionOption.h"
#ifdef WENLOX_WITH_FORMATS
#include "tools/formats/FoxgloveFeedSink.h"
#endif
#ifdef WENLOX_WITH_PUBLISH
#include "tools/publish/NatsInput.h"
#endif

namespace wenlox::tools {

namespace {

const char* kDescription =
    "Receives the stream of a wenlox simulation, decodes it and prints every record.\n"
    "\n"
    "It listens on 127.0.0.1 by default, so only programs on this computer can connect: the\n"
    "stream carries no authentication, and whoever reaches the port can feed the receiver\n"
    "anything. To receive from a simulation on another computer, listen on every interface\n"
    "with --bind 0.0.0.0 (or on one interface by its address); then anyone on the network who\n"
    "can reach the port can connect, so do this only on a network you trust, or behind a\n"
    "firewall that lets only the simulation computer in.\n"
    "\n"
    "It receives every simulation that connects, side by side (up to --max-connections at\n"
    "once; the next ones wait until one ends), and prints a summary at the end of each. While\n"
    "several are received, text lines start with their connection's tag, [N]. With --record,\n"
    "connection 1 is written to FILE as given, connection N to FILE with -N before the\n"
    "extension (run.rec, run-2.rec, ...). A client that leaves without sending anything is no\n"
    "simulation; one that sends no whole record within --first-record-timeout is closed. The\n"
    "transport's own diagnostic lines go to standard error, so standard output carries only\n"
    "records and summaries.\n"
    "\n"
    "Exit status: 0; 1 for a bad command line, a file or port that cannot be used; 2 when the\n"
    "stream of the --once run or of an --input file breaks (a byte that is no record type, an\n"
    "end inside a message, no whole record in time). Ctrl-C or SIGTERM prints the summaries of\n"
    "the connections in progress and exits 0.";

}  // namespace

std::optional<uint32_t> parseIPv4Address(const std::string& text) {
    unsigned char octets[4];
    std::size_t position = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (position >= text.size() || text[position] != '.') return std::nullopt;
            ++position;
        }
        std::size_t start = position;
        unsigned value = 0;
        while (position < text.size() && position - start < 3 && text[position] >= '0' &&
               text[position] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[position] - '0');
            ++position;
        }
        if (position == start || value > 255) return std::nullopt;
        octets[i] = static_cast<unsigned char>(value);
    }
    if (position != text.size()) return std::nullopt;
    // The octets in their order in memory are the address in network byte order.
    uint32_t address;
    std::memcpy(&address, octets, sizeof address);
    return address;
}

std::optional<int> parseRecvCommandLine(int argc, char** argv, RecvOptions& options,
                                        std::ostream& out, std::ostream& err) {
    CLI::App app(kDescription, "wenlox-recv");
    addVersionOption(app);
    // A file path such as /tmp/run.rec is a path, not a Windows-style option.
    app.allow_windows_style_options(false);
    app.option_defaults()->always_capture_default();
    CLI::Option* bind = app.add_option("--bind", options.bindAddress,
                                       "IPv4 address to listen on; 0.0.0.0 for every interface")
                            ->type_name("ADDR");
    CLI::Option* port =
        app.add_option("--port", options.port, "TCP port to listen on; 0 picks a free one")
            ->type_name("N")
            ->check(CLI::Range(0, 65535));
    std::string formatName = "text";
    app.add_option("--format", formatName,
                   "text: a line per record; jsonl: a JSON object per record; csv: the "
                   "coordinate records; none: summaries only")
        ->type_name("text|jsonl|csv|none")
        ->check(CLI::IsMember({"text", "jsonl", "csv", "none"}));
    app.add_option("--record", options.recordPath, "write the stream to FILE as it arrives")
        ->type_name("FILE");
    CLI::Option* input =
        app.add_option("--input", options.inputPath, "read a recording instead of listening")
            ->type_name("FILE");
    CLI::Option* once = app.add_flag(
        "--once", options.once,
        "exit after the first simulation (a client that sends nothing does not count)");
    CLI::Option* maxConnections =
        app.add_option("--max-connections", options.maxConnections,
                       "simulations received at once; the next ones wait until one ends")
            ->type_name("N")
            ->check(CLI::Range(1, 1024));
    CLI::Option* firstRecordTimeout =
        app.add_option("--first-record-timeout", options.firstRecordTimeoutSeconds,
                       "close a connection that sends no whole record within this many seconds")
            ->type_name("SECONDS")
            ->check(CLI::Range(0.001, 86400.0));
    app.add_flag("--quiet", options.quiet,
                 "no status lines, and the transport's diagnostics are discarded");
    input->excludes(bind)
        ->excludes(port)
        ->excludes(once)
        ->excludes(maxConnections)
        ->excludes(firstRecordTimeout);
#ifdef WENLOX_WITH_VIEW
    view::addViewOptions(app, options.view);
#endif
#ifdef WENLOX_WITH_FORMATS
    formats::addFormatsOptions(app, options.formats);
#endif
#ifdef WENLOX_WITH_PUBLISH
    publish::addPublishOptions(app, options.publish);
#else
    app.footer(
        "This build has no NATS client: --publish, --list-runs and --input "
        "nats://HOST:PORT are absent.");
#endif
    if (std::optional<int> status = parseCommandLine(app, argc, argv, out, err)) return status;
    const std::map<std::string, OutputFormat> formats{{"text", OutputFormat::text},
                                                      {"jsonl", OutputFormat::jsonl},
                                                      {"csv", OutputFormat::csv},
                                                      {"none", OutputFormat::none}};
    options.format = formats.at(formatName);
    if (!parseIPv4Address(options.bindAddress)) {
        err << "wenlox-recv: --bind: " << options.bindAddress
            << " is no dotted IPv4 address (such as 127.0.0.1 or 0.0.0.0)\n";
        return 1;
    }
    return std::nullopt;
}

namespace {

struct RunSinkSettings {
    const RecvOptions* options = nullptr;
    SharedOutput* output = nullptr;
    std::function<bool()> stopRequested;
#ifdef WENLOX_WITH_VIEW
    view::LiveView* liveView = nullptr;
#endif
#ifdef WENLOX_WITH_FORMATS
    formats::FollowedFeed* feed = nullptr;
#endif
#ifdef WENLOX_WITH_PUBLISH
    publish::Publisher* publisher = nullptr;
#endif
};

bool summariesWithRecords(OutputFormat format) {
    return format == OutputFormat::text || format == OutputFormat::none;
}

// --record FILE: the stream as it arrived, or for FILE.mcap the container format.
std::unique_ptr<RecordSink> recordingSink(const RecvOptions& options, std::ostream& status,
                                          bool openFirstFileNow) {
#ifdef WENLOX_WITH_FORMATS
    if (formats::isMcapPath(options.recordPath))
        return formats::mcapRecordingSink(options.recordPath, options.formats, options.view.meshDir,
                                          status, openFirstFileNow);
#endif
    return std::make_unique<RecordingSink>(options.recordPath, status, openFirstFileNow);
}

// The sinks of one connection, made on its own thread as it becomes a run.
std::unique_ptr<RecordSink> sinksOfRun(const RunSinkSettings& settings, int connectionNumber) {
    const RecvOptions& options = *settings.options;
    auto sinks = std::make_unique<RunSinks>();
    using Target = ConnectionStream::Target;
    const std::string tag =
        options.format == OutputFormat::text ? connectionTag(connectionNumber) : std::string();
    std::ostream& records =
        sinks->addStream(std::make_unique<ConnectionStream>(*settings.output, Target::out, tag));
    std::ostream& status =
        sinks->addStream(std::make_unique<ConnectionStream>(*settings.output, Target::status));
    std::ostream& summaries =
        summariesWithRecords(options.format)
            ? sinks->addStream(std::make_unique<ConnectionStream>(*settings.output, Target::out))
            : status;
    if (std::unique_ptr<RecordSink> sink = formatSink(options.format, records, false))
        sinks->add(std::move(sink));
    if (!options.recordPath.empty()) sinks->add(recordingSink(options, status, false));
    sinks->add(std::make_unique<SummaryPrinter>(summaries));
#ifdef WENLOX_WITH_VIEW
    if (settings.liveView)
        sinks->add(std::make_unique<view::ViewSink>(*settings.liveView, std::nullopt,
                                                    settings.stopRequested));
#endif
#ifdef WENLOX_WITH_FORMATS
    if (settings.feed) sinks->add(std::make_unique<formats::FoxgloveFeedSink>(*settings.feed));
#endif
#ifdef WENLOX_WITH_PUBLISH
    if (settings.publisher) sinks->add(settings.publisher->runSink());
#endif
    return sinks;
}

}  // namespace

int runRecv(const RecvOptions& options, std::ostream& out, std::ostream& status,
            std::function<bool()> stopRequested, std::function<void(int port)> listening) {
#ifdef WENLOX_WITH_PUBLISH
    if (!options.publish.listRuns.empty())
        return publish::listRunsCommand(options.publish, out, status);
#endif
    try {
#ifdef WENLOX_WITH_VIEW
        std::unique_ptr<view::LiveView> liveView;
        if (!options.view.endpoint.empty())
            liveView = view::startView(options.view, !options.inputPath.empty(), status);
#endif
        if (!options.recordPath.empty()) {
            // Opening the recording truncates it: it must not be the file being read.
            std::error_code ignored;
            if (!options.inputPath.empty() &&
                std::filesystem::equivalent(options.inputPath, options.recordPath, ignored)) {
                throw ToolError("record to", options.recordPath, "it is the --input file");
            }
        }
#ifdef WENLOX_WITH_FORMATS
        std::unique_ptr<formats::FollowedFeed> feed =
            formats::startFeed(options.formats, options.view.meshDir, status);
#endif

        if (!options.inputPath.empty()) {
            SinkList sinks;
            if (std::unique_ptr<RecordSink> sink = formatSink(options.format, out))
                sinks.add(std::move(sink));
            if (!options.recordPath.empty()) sinks.add(recordingSink(options, status, true));
            sinks.add(std::make_unique<SummaryPrinter>(
                summariesWithRecords(options.format) ? out : status));
#ifdef WENLOX_WITH_VIEW
            // A recording is shown at the pace it was simulated.
            if (liveView)
                sinks.add(std::make_unique<view::ViewSink>(*liveView, 1.0, stopRequested));
#endif
#ifdef WENLOX_WITH_FORMATS
            if (feed) sinks.add(std::make_unique<formats::FoxgloveFeedSink>(*feed));
#endif
#ifdef WENLOX_WITH_PUBLISH
            if (publish::isNatsUrl(options.inputPath)) {
                publish::NatsLink link(
                    publish::natsSettings(options.publish, "--input", options.inputPath), false);
                ConnectionSummary summary =
                    publish::receiveNatsRun(link, options.inputPath, options.publish.run,
                                            options.publish.follow, sinks, stopRequested);
                out.flush();
                return summary.damaged() ? 2 : 0;
            }
#endif
#ifdef WENLOX_WITH_FORMATS
            formats::McapStreamFile mcap(options.inputPath);
            ConnectionSummary summary = mcap ? mcap.receive(sinks, stopRequested)
                                             : receiveFile(options.inputPath, sinks, stopRequested);
            if (mcap.truncated()) status << "wenlox-recv: " << mcap.truncationText() << '\n';
#else
            ConnectionSummary summary = receiveFile(options.inputPath, sinks, stopRequested);
#endif
            out.flush();
#ifdef WENLOX_WITH_VIEW
            if (liveView) view::serveUntilStopped(stopRequested);
#endif
#ifdef WENLOX_WITH_FORMATS
            if (feed) view::serveUntilStopped(stopRequested);
            if (mcap.truncated()) return 2;
#endif
            return summary.damaged() ? 2 : 0;
        }

        // A path that cannot be written fails now, before any simulation connects.
        if (!options.recordPath.empty()) recordingSink(options, status, true);
        if (options.format == OutputFormat::csv) out << CsvSink::header() << '\n';

        SharedOutput output(out, status);
#ifdef WENLOX_WITH_PUBLISH
        std::unique_ptr<publish::Publisher> publisher = publish::startPublisher(
            options.publish, !options.quiet,
            [&output](const std::string& line) { output.writeStatus(line); });
#endif
        RunSinkSettings sinkSettings;
        sinkSettings.options = &options;
        sinkSettings.output = &output;
        sinkSettings.stopRequested = stopRequested;
#ifdef WENLOX_WITH_VIEW
        sinkSettings.liveView = liveView.get();
#endif
#ifdef WENLOX_WITH_FORMATS
        sinkSettings.feed = feed.get();
#endif
#ifdef WENLOX_WITH_PUBLISH
        sinkSettings.publisher = publisher.get();
#endif
        ListenSettings settings;
        settings.address = *parseIPv4Address(options.bindAddress);
        settings.addressText = options.bindAddress;
        settings.port = options.port;
        settings.once = options.once;
        settings.maxConnections = options.maxConnections;
        settings.firstRecordTimeoutMs =
            static_cast<int>(options.firstRecordTimeoutSeconds * 1000.0 + 0.5);
        NetworkReceiver receiver(
            settings,
            [sinkSettings](int connectionNumber) {
                return sinksOfRun(sinkSettings, connectionNumber);
            },
            output);
        receiver.announce = !options.quiet;
        receiver.stopRequested = std::move(stopRequested);
        receiver.beforeWait = [&output] { output.flushOut(); };
        if (listening) receiver.listening = std::move(listening);
        int exitStatus = receiver.run();
#ifdef WENLOX_WITH_PUBLISH
        if (publisher) publisher->finish();
#endif
        out.flush();
        return exitStatus;
    } catch (const ToolError& error) {
        out.flush();
        status << "wenlox-recv: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace wenlox::tools
