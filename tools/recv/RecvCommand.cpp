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
#include "tools/common/JsonLinesSink.h"
#include "tools/common/RecordingSink.h"
#include "tools/common/SinkList.h"
#include "tools/common/SummaryPrinter.h"
#include "tools/common/TextSink.h"
#include "tools/common/ToolError.h"
#include "tools/common/VersionOption.h"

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
    "After each simulation it prints a summary and waits for the next one. With --record,\n"
    "the first connection is written to FILE as given, later ones to FILE with -2, -3, ...\n"
    "before the extension (run.rec, run-2.rec, ...). The transport's own diagnostic lines go\n"
    "to standard error, so standard output carries only records and summaries.\n"
    "\n"
    "Exit status: 0; 1 for a bad command line, a file or port that cannot be used; 2 when the\n"
    "stream of a --once connection or of an --input file breaks (a byte that is no record\n"
    "type, or an end inside a message). Ctrl-C prints the summary of the connection in\n"
    "progress and exits 0.";

std::unique_ptr<RecordSink> formatSink(OutputFormat format, std::ostream& out) {
    switch (format) {
    case OutputFormat::text:
        return std::make_unique<TextSink>(out);
    case OutputFormat::jsonl:
        return std::make_unique<JsonLinesSink>(out);
    case OutputFormat::csv:
        return std::make_unique<CsvSink>(out);
    case OutputFormat::none:
        return nullptr;
    }
    return nullptr;
}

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
    CLI::Option* once = app.add_flag("--once", options.once, "exit after the first connection");
    app.add_flag("--quiet", options.quiet,
                 "no status lines, and the transport's diagnostics are discarded");
    input->excludes(bind)->excludes(port)->excludes(once);
#ifdef WENLOX_WITH_VIEW
    view::addViewOptions(app, options.view);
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

int runRecv(const RecvOptions& options, std::ostream& out, std::ostream& status,
            std::function<bool()> stopRequested, std::function<void(int port)> listening) {
    try {
#ifdef WENLOX_WITH_VIEW
        std::unique_ptr<view::LiveView> liveView;
#endif
        SinkList sinks;
        if (std::unique_ptr<RecordSink> sink = formatSink(options.format, out)) {
            sinks.add(std::move(sink));
        }
        if (!options.recordPath.empty()) {
            // Opening the recording truncates it: it must not be the file being read.
            std::error_code ignored;
            if (!options.inputPath.empty() &&
                std::filesystem::equivalent(options.inputPath, options.recordPath, ignored)) {
                throw ToolError("record to", options.recordPath, "it is the --input file");
            }
            sinks.add(std::make_unique<RecordingSink>(options.recordPath, status));
        }
        bool summariesWithRecords =
            options.format == OutputFormat::text || options.format == OutputFormat::none;
        sinks.add(std::make_unique<SummaryPrinter>(summariesWithRecords ? out : status));
#ifdef WENLOX_WITH_VIEW
        // A recording is shown at the pace it was simulated.
        const bool fromFile = !options.inputPath.empty();
        if (!options.view.endpoint.empty()) {
            liveView = view::startView(options.view, fromFile, status);
            sinks.add(std::make_unique<view::ViewSink>(
                *liveView, fromFile ? std::optional<double>(1.0) : std::nullopt, stopRequested));
        }
#endif

        if (!options.inputPath.empty()) {
            ConnectionSummary summary = receiveFile(options.inputPath, sinks);
            out.flush();
#ifdef WENLOX_WITH_VIEW
            if (liveView) view::serveUntilStopped(stopRequested);
#endif
            return summary.damaged() ? 2 : 0;
        }

        ListenSettings settings;
        settings.address = *parseIPv4Address(options.bindAddress);
        settings.addressText = options.bindAddress;
        settings.port = options.port;
        settings.once = options.once;
        NetworkReceiver receiver(settings, sinks, status);
        receiver.announce = !options.quiet;
        receiver.stopRequested = std::move(stopRequested);
        receiver.beforeWait = [&out] { out.flush(); };
        if (listening) receiver.listening = std::move(listening);
        int exitStatus = receiver.run();
        out.flush();
        return exitStatus;
    } catch (const ToolError& error) {
        out.flush();
        status << "wenlox-recv: " << error.what() << '\n';
        return 1;
    }
}

}  // namespace wenlox::tools
