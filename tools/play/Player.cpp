#include "Player.h"

#include <CLI/CLI.hpp>
#include <atomic>

#include "PlayParts.h"
#include "RangedRecording.h"
#include "net/SimProtocol.h"
#include "tools/common/CommandLine.h"
#include "tools/common/FileReceiver.h"
#include "tools/common/Pacer.h"
#include "tools/common/RealtimeFactor.h"
#include "tools/common/RecordSink.h"
#include "tools/common/SocketErrorText.h"
#include "tools/common/StopWatchdog.h"
#include "tools/common/SummaryPrinter.h"
#include "tools/common/ToolError.h"
#include "tools/common/VersionOption.h"

namespace wenlox::tools {

namespace {

const int32_t kBufferSize = 65535;

struct PlaybackStopped {};

// Sends every record it is given through the connection, at once or paced by the time
// stamps of the coordinate records, from the first one on: a time range cut from a recording
// starts at once, as a whole recording does, the poses kept from before it included.
class SendingSink : public RecordSink {
public:
    SendingSink(SimProtocol& protocol, std::string endpoint, std::optional<double> factor,
                const TimeRange& range, std::function<bool()> stopRequested)
        : protocol_(protocol),
          endpoint_(std::move(endpoint)),
          range_(range),
          stopRequested_(stopRequested) {
        if (factor) pacer_.emplace(*factor, std::move(stopRequested));
    }

    void record(const SimData& record, const MessageBytes&) override {
        if (pacer_ && record.getType() == kCoordinateType &&
            !pacer_->waitUntilDue(range_.pacedTimeMs(record.time) / 1000.0))
            throw PlaybackStopped();
        if (stopRequested_()) throw PlaybackStopped();
        // sendData only encodes the record; the record sits in the decoder's storage, which
        // is not const.
        if (protocol_.sendData(const_cast<SimData*>(&record)) == 0) {
            throw ToolError(
                "send to", endpoint_,
                "the connection broke after " + std::to_string(recordsSent_) + " records");
        }
        ++recordsSent_;
    }

    // Also read by the stop watchdog's thread.
    long long sent() const { return recordsSent_.load(); }

private:
    SimProtocol& protocol_;
    std::string endpoint_;
    TimeRange range_;
    std::function<bool()> stopRequested_;
    std::optional<Pacer> pacer_;
    std::atomic<long long> recordsSent_{0};
};

void reportSent(std::ostream& out, long long sent, const std::string& path,
                const std::string& endpoint, bool stopped) {
    out << "sent " << sent << " records from " << path << " to " << endpoint
        << (stopped ? " (interrupted)" : "") << '\n'
        << std::flush;
}

}  // namespace

std::optional<int> parsePlayCommandLine(int argc, char** argv, PlayOptions& options,
                                        std::ostream& out, std::ostream& err) {
    CLI::App app(
        "Sends a recording made with wenlox-recv --record (a .rec file, or a .mcap one) to a "
        "receiver, as the simulation sent it. --from and --to play a time range of it.",
        "wenlox-play");
    addVersionOption(app);
    // A file path such as /tmp/run.rec is a path, not a Windows-style option.
    app.allow_windows_style_options(false);
    app.option_defaults()->always_capture_default();
    app.add_option("FILE", options.path, "the recording")->required();
    app.add_option("--host", options.host, "receiver's host name or IPv4 address")->type_name("H");
    app.add_option("--port", options.port, "receiver's TCP port")
        ->type_name("P")
        ->check(CLI::Range(1, 65535));
    // A flag with an optional =FACTOR, as in wenlox-sim: a value after a space is the next
    // argument, so `--realtime run.rec` paces run.rec instead of reading it as the factor.
    std::string factorText;
    CLI::Option* realtime =
        app.add_flag("--realtime{1}", factorText,
                     "pace the records by their time stamps, FACTOR times as fast (default "
                     "1); without it everything is sent at once");
    addTimeRangeOptions(app, options.range);
    if (PlayParts parts = playParts(); parts.addViewOptions)
        parts.addViewOptions(app, options.view);
    if (std::optional<int> status = parseCommandLine(app, argc, argv, out, err)) return status;
    if (const std::string problem = timeRangeProblem(options.range); !problem.empty()) {
        err << "wenlox-play: " << problem << '\n';
        return 1;
    }
    if (realtime->count() > 0) {
        options.realtimeFactor = parseRealtimeFactor(factorText);
        if (!options.realtimeFactor) {
            err << "wenlox-play: " << realtimeFactorProblem(factorText) << '\n';
            return 1;
        }
    }
    return std::nullopt;
}

int runPlay(const PlayOptions& options, std::ostream& out, std::ostream& err,
            std::function<bool()> stopRequested) {
    std::string endpoint = options.host + ":" + std::to_string(options.port);
    try {
        PlayParts parts = playParts();
        const RecordingOpener open = rangedOpener(parts.openRecording, options.range);
        if (!options.view.endpoint.empty() && parts.playIntoView) {
            view::ViewCommandOptions shown = options.view;
            shown.pace = options.realtimeFactor;
            return parts.playIntoView(options.path, shown, out, stopRequested, open,
                                      TimeRange(options.range));
        }
        // Opened before connecting, so that a missing file fails without troubling the
        // receiver; a FIFO waits here for its writer.
        std::unique_ptr<RecordingInput> input = open(options.path, stopRequested);
        if (input->stopped()) {
            out << "sent 0 records from " << options.path << " (interrupted)\n" << std::flush;
            return 0;
        }

        SimProtocol protocol(kBufferSize);
        SendingSink sender(protocol, endpoint, options.realtimeFactor, TimeRange(options.range),
                           stopRequested);
        // A connect to a full backlog, or a send to a receiver that stopped reading, goes
        // on after Ctrl-C; the watchdog ends the tool with what it says when stopped.
        StopWatchdog watchdog(stopRequested, kStopGrace, 0, [&] {
            reportSent(out, sender.sent(), options.path, endpoint, true);
        });
        if (!protocol.connectToServer(SOCK_STREAM, options.host.c_str(), options.port)) {
            watchdog.finish();
            throw ToolError("connect to", endpoint, socketErrorText(protocol.getLastError()));
        }
        ConnectionSummary summary;
        bool stopped = false;
        try {
            summary = input->receive(sender);
            stopped = summary.end == StreamEnd::interrupted;
        } catch (PlaybackStopped&) {
            stopped = true;
        }
        watchdog.finish();
        protocol.closeConnection();
        reportSent(out, sender.sent(), options.path, endpoint, stopped);
        if (const std::string truncation = input->truncation(); !stopped && !truncation.empty()) {
            err << "wenlox-play: " << truncation << "; the whole messages before it were sent\n";
            return 2;
        }
        if (stopped || !summary.damaged()) return 0;
        err << "wenlox-play: " << options.path << ": " << streamEndText(summary)
            << "; the whole messages before it were sent\n";
        return 2;
    } catch (const ToolError& error) {
        err << "wenlox-play: " << error.what() << '\n';
        return 1;
    } catch (NetworkException* error) {
        err << "wenlox-play: " << error->getMessage() << '\n';
        delete error;
        return 1;
    }
}

}  // namespace wenlox::tools
