#include "RecvCommand.h"

#include <CLI/CLI.hpp>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "NetworkReceiver.h"
#include "RecvOutlets.h"
#include "tools/common/CommandLine.h"
#include "tools/common/SinkList.h"
#include "tools/common/SummaryPrinter.h"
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
    for (const std::unique_ptr<Outlet>& outlet : recvParts(options).outlets)
        outlet->addOptions(app);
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

bool summariesWithRecords(OutputFormat format) {
    return format == OutputFormat::text || format == OutputFormat::none;
}

// The sinks of one connection, made on its own thread as it becomes a run: each outlet's,
// then the summary.
std::unique_ptr<RecordSink> sinksOfRun(const RecvOptions& options, Outlets& outlets,
                                       SharedOutput& output, int connectionNumber) {
    auto sinks = std::make_unique<RunSinks>();
    using Target = ConnectionStream::Target;
    const std::string tag =
        options.format == OutputFormat::text ? connectionTag(connectionNumber) : std::string();
    RunContext run;
    run.connectionNumber = connectionNumber;
    run.records = &sinks->addStream(std::make_unique<ConnectionStream>(output, Target::out, tag));
    run.status = &sinks->addStream(std::make_unique<ConnectionStream>(output, Target::status));
    std::ostream& summaries =
        summariesWithRecords(options.format)
            ? sinks->addStream(std::make_unique<ConnectionStream>(output, Target::out))
            : *run.status;
    for (std::unique_ptr<Outlet>& outlet : outlets)
        if (std::unique_ptr<RecordSink> sink = outlet->sinkForRun(run)) sinks->add(std::move(sink));
    sinks->add(std::make_unique<SummaryPrinter>(summaries));
    return sinks;
}

int receiveRecording(const RecvOptions& options, RecvParts& parts, std::ostream& out,
                     std::ostream& status, const std::function<bool()>& stopRequested) {
    std::unique_ptr<RecordingInput> input = parts.openRecording(options.inputPath, stopRequested);
    SinkList sinks;
    RunContext run;
    run.records = &out;
    run.status = &status;
    for (std::unique_ptr<Outlet>& outlet : parts.outlets)
        if (std::unique_ptr<RecordSink> sink = outlet->sinkForRun(run)) sinks.add(std::move(sink));
    sinks.add(
        std::make_unique<SummaryPrinter>(summariesWithRecords(options.format) ? out : status));
    ConnectionSummary summary = input->receive(sinks);
    const std::string truncation = input->truncation();
    if (!truncation.empty()) status << "wenlox-recv: " << truncation << '\n';
    out.flush();
    for (std::unique_ptr<Outlet>& outlet : parts.outlets) outlet->serveUntilStopped(stopRequested);
    return summary.damaged() || !truncation.empty() ? 2 : 0;
}

}  // namespace

int runRecv(const RecvOptions& given, std::ostream& out, std::ostream& status,
            std::function<bool()> stopRequested, std::function<void(int port)> listening) {
    try {
        // The outlets read the options for as long as the tool runs.
        RecvOptions options = given;
        RecvParts parts = recvParts(options);
        if (parts.instead)
            if (std::optional<int> exitStatus = parts.instead(out, status)) return *exitStatus;
        OutletStart start;
        start.out = &out;
        start.status = &status;
        start.stopRequested = stopRequested;
        start.fromFile = !options.inputPath.empty();
        for (std::unique_ptr<Outlet>& outlet : parts.outlets) outlet->start(start);
        if (start.fromFile) return receiveRecording(options, parts, out, status, stopRequested);

        SharedOutput output(out, status);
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
            [&options, &parts, &output](int connectionNumber) {
                return sinksOfRun(options, parts.outlets, output, connectionNumber);
            },
            output);
        receiver.announce = !options.quiet;
        receiver.stopRequested = std::move(stopRequested);
        receiver.beforeWait = [&output] { output.flushOut(); };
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
