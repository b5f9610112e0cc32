#include "Player.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "net/SimProtocol.h"
#include "tools/recv/FileReceiver.h"
#include "tools/recv/RecordSink.h"
#include "tools/recv/SummaryPrinter.h"
#include "tools/recv/ToolError.h"

namespace {

using Clock = std::chrono::steady_clock;

const int32_t kBufferSize = 65535;
// Longest sleep between two looks at the stop request while pacing.
const auto kLongestSleep = std::chrono::milliseconds(200);

struct PlaybackStopped {};

std::optional<double> parseFactor(const std::string& text) {
    double factor = 0.0;
    std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), factor);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(factor) || factor <= 0.0) return std::nullopt;
    return factor;
}

// Sends every record it is given through the connection, at once or paced by time stamps.
class SendingSink : public RecordSink {
public:
    SendingSink(SimProtocol& protocol, std::string endpoint, std::optional<double> factor,
                std::function<bool()> stopRequested)
        : protocol(protocol),
          endpoint(std::move(endpoint)),
          factor(factor),
          stopRequested(std::move(stopRequested)) {}

    void record(const SimData& record) override {
        if (factor) waitUntilDue(record.time);
        if (stopRequested()) throw PlaybackStopped();
        // sendData only encodes the record; the record sits in the decoder's storage, which
        // is not const.
        if (protocol.sendData(const_cast<SimData*>(&record)) == 0) {
            throw ToolError(
                "send to", endpoint,
                "the connection broke after " + std::to_string(recordsSent) + " records");
        }
        ++recordsSent;
    }

    long long sent() const { return recordsSent; }

private:
    // The first record sets the origin; a record stamped earlier than one before it is
    // sent at once rather than holding the stream back.
    void waitUntilDue(int32_t timeMs) {
        if (!origin) origin = std::make_pair(Clock::now(), timeMs);
        double offsetMs = (static_cast<double>(timeMs) - origin->second) / *factor;
        if (offsetMs <= 0.0) return;
        Clock::time_point due =
            origin->first + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double, std::milli>(offsetMs));
        while (Clock::now() < due) {
            if (stopRequested()) throw PlaybackStopped();
            std::this_thread::sleep_for(
                std::min<Clock::duration>(due - Clock::now(), kLongestSleep));
        }
    }

    SimProtocol& protocol;
    std::string endpoint;
    std::optional<double> factor;
    std::function<bool()> stopRequested;
    std::optional<std::pair<Clock::time_point, int32_t>> origin;
    long long recordsSent = 0;
};

}  // namespace

std::optional<int> parsePlayCommandLine(int argc, char** argv, PlayOptions& options,
                                        std::ostream& out, std::ostream& err) {
    CLI::App app(
        "Sends a recording made with wenlox-recv --record to a receiver, as the "
        "simulation sent it.",
        "wenlox-play");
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
#ifdef WENLOX_WITH_VIEW
    view::addViewOptions(app, options.view);
    app.footer(view::kViewHelp);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int status = app.exit(error, out, err);
        return status == 0 ? 0 : 1;
    }
    if (realtime->count() > 0) {
        options.realtimeFactor = parseFactor(factorText);
        if (!options.realtimeFactor) {
            err << "wenlox-play: --realtime: " << factorText << " is no factor above 0\n";
            return 1;
        }
    }
    return std::nullopt;
}

int runPlay(const PlayOptions& options, std::ostream& out, std::ostream& err,
            std::function<bool()> stopRequested) {
    std::string endpoint = options.host + ":" + std::to_string(options.port);
    try {
#ifdef WENLOX_WITH_VIEW
        if (!options.view.endpoint.empty()) {
            view::ViewCommandOptions shown = options.view;
            shown.pace = options.realtimeFactor;
            return view::playIntoView(options.path, shown, out, stopRequested);
        }
#endif
        errno = 0;
        std::ifstream input(options.path, std::ios::binary);
        if (!input) throw ToolError("open recording", options.path, lastFileErrorText());

        SimProtocol protocol(kBufferSize);
        if (!protocol.connectToServer(SOCK_STREAM, options.host.c_str(), options.port)) {
            int32_t code = protocol.getLastError();
            throw ToolError(
                "connect to", endpoint,
                std::string(SimProtocol::errorText(code)) + " (" + std::to_string(code) + ")");
        }
        SendingSink sender(protocol, endpoint, options.realtimeFactor, stopRequested);
        ConnectionSummary summary;
        bool stopped = false;
        try {
            summary = receiveStream(input, options.path, sender);
        } catch (PlaybackStopped&) {
            stopped = true;
        }
        protocol.closeConnection();
        out << "sent " << sender.sent() << " records from " << options.path << " to " << endpoint
            << (stopped ? " (interrupted)" : "") << '\n'
            << std::flush;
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
