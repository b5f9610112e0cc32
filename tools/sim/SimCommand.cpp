#include "tools/sim/SimCommand.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "host/engine/Engine.h"
#include "host/engine/HostError.h"
#include "tools/common/CommandLine.h"
#include "tools/common/Pacer.h"
#include "tools/common/RealtimeFactor.h"
#include "tools/common/StopWatchdog.h"
#include "tools/common/ToolError.h"
#include "tools/common/VersionOption.h"
#include "tools/sim/ModelFile.h"
#include "tools/sim/ModelValues.h"
#include "tools/sim/ModelWarnings.h"
#include "tools/sim/WenloxBlock.h"

namespace wenlox::tools::sim {

namespace {

using namespace wenlox::host;

struct SimArguments {
    std::string model;
    std::string stopTime;
    std::string realtime;
    int runs = 1;
    bool check = false;
    std::string module;
    std::optional<std::string> host;
    std::optional<int> port;
};

// --host and --port, as a user would have edited every block of the model.
void aimBlocks(Model& model, const SimArguments& arguments) {
    for (Block& block : model.blocks) {
        if (arguments.host)
            wenloxParameter(block, "HostAddress") =
                Parameter::of(ArrayValue::string(*arguments.host));
        if (arguments.port)
            wenloxParameter(block, "Port") = Parameter::of(ArrayValue::number(*arguments.port));
    }
}

// A finite number, or one of the texts that a model file takes for a number.
bool parseNumber(const std::string& text, double& value) {
    if (std::optional<double> named = namedNumber(text)) {
        value = *named;
        return true;
    }
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

bool parseOptions(const SimArguments& arguments, RunOptions& options, double& realtimeFactor,
                  std::ostream& err) {
    if (!arguments.stopTime.empty()) {
        double stop;
        if (!parseNumber(arguments.stopTime, stop) || !(stop >= 0)) {
            err << "wenlox-sim: --stop-time: expected a time of 0 or more, or inf, not \""
                << arguments.stopTime << "\"\n";
            return false;
        }
        options.stopTime = stop;
    }
    if (!arguments.realtime.empty()) {
        std::optional<double> factor = parseRealtimeFactor(arguments.realtime);
        if (!factor) {
            err << "wenlox-sim: " << realtimeFactorProblem(arguments.realtime) << "\n";
            return false;
        }
        realtimeFactor = *factor;
    }
    options.registrationOnly = arguments.check;
    return true;
}

// The statement at the end of a run: the count of the run's sends that the transport
// reported as failed, which a script tells from the exit status too.
long reportSends(const SendWatch* sends, long failedBefore, int runNumber, int runs,
                 std::ostream& err) {
    if (!sends) return 0;
    std::cout.flush();
    sends->catchUp();
    const long failed = sends->failedSends() - failedBefore;
    err << "wenlox-sim: " << (runs > 1 ? "run " + std::to_string(runNumber) + ": " : "")
        << (failed == 0 ? std::string("no send failed")
                        : std::to_string(failed) + (failed == 1 ? " send" : " sends") +
                              " failed (the transport's \"error in sending data\" lines)")
        << "\n";
    return failed;
}

// After the count of a run whose connect failed, once: where the block tried, and how
// to have a receiver there.
class ConnectHint {
public:
    explicit ConnectHint(const SendWatch* sends) : sends_(sends) {}

    void startRun() { failedBefore_ = count(); }

    void reportRun(std::ostream& err) {
        if (given_ || count() == failedBefore_) return;
        given_ = true;
        const std::string where = sends_->lastFailedConnect();
        const std::size_t colon = where.rfind(':');
        const std::string host = colon == std::string::npos ? where : where.substr(0, colon);
        const std::string port = colon == std::string::npos ? "5050" : where.substr(colon + 1);
        const bool loopback = host.rfind("127.", 0) == 0 || host == "localhost";
        err << "wenlox-sim: no receiver accepted the connection at " << where << "; start one "
            << (loopback ? "there with \"wenlox-recv --port " + port + "\""
                         : "on " + host + " with \"wenlox-recv --bind " + host + " --port " + port +
                               "\"")
            << " and run again, or aim the model elsewhere with --host ADDR --port N\n";
    }

private:
    long count() const { return sends_ && sends_->failedConnects ? sends_->failedConnects() : 0; }

    const SendWatch* sends_;
    long failedBefore_ = 0;
    bool given_ = false;
};

void reportInterrupted(double lastTime, std::ostream& err) {
    err << "wenlox-sim: interrupted after t = " << lastTime << "\n";
}

// Where the runs are, for the stop watchdog's thread: what the end of the current run
// would report if the engine got to end it.
class RunProgress {
public:
    void startRun(int runNumber, long failedBefore) {
        std::lock_guard<std::mutex> guard(mutex_);
        runNumber_ = runNumber;
        failedBefore_ = failedBefore;
        started_.reset();
        lastTime_ = 0;
    }

    // Before the step at t, the one before it is done (the engine's lastTime).
    void startStep(double t) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (started_) lastTime_ = *started_;
        started_ = t;
    }

    void report(const SendWatch* sends, int runs, std::ostream& err) {
        std::lock_guard<std::mutex> guard(mutex_);
        reportSends(sends, failedBefore_, runNumber_, runs, err);
        reportInterrupted(lastTime_, err);
    }

private:
    std::mutex mutex_;
    int runNumber_ = 1;
    long failedBefore_ = 0;
    std::optional<double> started_;
    double lastTime_ = 0;
};

int run(const SimArguments& arguments, std::ostream& out, std::ostream& err,
        const SendWatch* sends) {
    RunOptions options;
    double realtimeFactor = 0;
    if (!parseOptions(arguments, options, realtimeFactor, err)) return kFailure;

    Model model;
    std::shared_ptr<MexModule> module;
    try {
        model = loadModelFile(arguments.model);
        aimBlocks(model, arguments);
        module = loadMexModule(arguments.module.empty() ? moduleBesideExecutable("wenlox")
                                                        : arguments.module);
    } catch (const ToolError& error) {
        err << "wenlox-sim: " << error.what() << "\n";
        return kFailure;
    } catch (const HostError& error) {
        err << "wenlox-sim: " << error.what() << "\n";
        return kFailure;
    }

    // The block's connect to a full backlog, or its send to a receiver that stopped
    // reading, goes on after Ctrl-C inside the module; the watchdog ends the tool with
    // what the end of the run would have said.
    RunProgress progress;
    StopWatchdog watchdog(interruptRequested, kStopGrace, kInterrupted,
                          [&] { progress.report(sends, arguments.runs, err); });
    long failedSends = 0;
    ConnectHint hint(sends);
    for (int runNumber = 1; runNumber <= arguments.runs; ++runNumber) {
        if (interruptRequested()) {
            watchdog.finish();
            return kInterrupted;
        }
        const long failedBefore = sends ? sends->failedSends() : 0;
        progress.startRun(runNumber, failedBefore);
        hint.startRun();
        std::shared_ptr<Pacer> pacer;
        if (realtimeFactor > 0) pacer = std::make_shared<Pacer>(realtimeFactor, interruptRequested);
        options.beforeStep = [pacer, &progress](double t) {
            progress.startStep(t);
            return !pacer || pacer->waitUntilDue(t);
        };
        RunResult result;
        try {
            result = runModel(*module, model, options);
        } catch (const HostError& error) {
            if (interruptRequested()) watchdog.finish();
            std::cout.flush();
            err << "wenlox-sim: " << error.what() << "\n";
            return kFailure;
        }
        // The run has come back: after a stop request, its end is this thread's to tell.
        if (interruptRequested()) watchdog.finish();
        std::cout.flush();
        if (!options.registrationOnly) {
            failedSends += reportSends(sends, failedBefore, runNumber, arguments.runs, err);
            hint.reportRun(err);
        }
        if (!result.ok) {
            err << "wenlox-sim: " << result.error << "\n";
            return kFailure;
        }
        if (result.interrupted) {
            reportInterrupted(result.lastTime, err);
            return kInterrupted;
        }
    }
    if (arguments.check) {
        for (const std::string& warning : modelWarnings(model))
            err << "wenlox-sim: warning: " << arguments.model << ": " << warning << "\n";
        size_t blocks = model.blocks.size();
        out << arguments.model << ": " << blocks << (blocks == 1 ? " block" : " blocks")
            << " registered, parameters accepted\n";
    }
    return failedSends > 0 ? kSendsFailed : kSuccess;
}

const char* kFooter = R"(
Exit status: 0 on success, 1 for a bad command line, a model error, a module
that does not load or an error status of a block, 3 when every run ended but
the transport reported a send of the block as failed (the receiver did not get
the whole stream), 130 after Ctrl-C or SIGTERM. After each run a line on
standard error says how many sends failed. Ctrl-C lets the current step finish
and terminates every block; a second Ctrl-C ends the process at once.

MODEL is a JSON file with a stop time and a list of wenlox blocks, their
parameters and their input sources; README.md describes it under "Model files".
)";

}  // namespace

int simMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
            const SendWatch* sends) {
    CLI::App app{
        "Runs a Simulink-like model of wenlox blocks, as Simulink's fixed-step "
        "discrete solver would, through the wenlox MEX module.",
        "wenlox-sim"};
    addVersionOption(app);
    // A file path such as /tmp/model.json is a path, not a Windows-style option.
    app.allow_windows_style_options(false);
    SimArguments arguments;
    app.add_option("MODEL", arguments.model, "model file (JSON), see below")->required();
    app.add_option("--stop-time", arguments.stopTime,
                   "stop time in seconds, or inf (replaces the model's)");
    app.add_flag("--realtime{1}", arguments.realtime,
                 "simulated time follows the wall clock, FACTOR times as fast (default 1)");
    app.add_option("--runs", arguments.runs, "run the model N times in this process")
        ->check(CLI::Range(1, 1000000000));
    app.add_option("--host", arguments.host,
                   "the receiver's address for every block of the model (replaces HostAddress)")
        ->type_name("ADDR");
    app.add_option("--port", arguments.port,
                   "the receiver's port for every block of the model (replaces Port)")
        ->type_name("N")
        ->check(CLI::Range(1, 65535));
    app.add_flag("--check", arguments.check,
                 "check the model and the blocks' parameters (registration only), warn about "
                 "values that will not do what they look like; connect nowhere");
    app.add_option("--module", arguments.module,
                   "the MEX module to run (default: the wenlox module beside this program)");
    app.footer(kFooter);
    if (std::optional<int> status = parseCommandLine(app, argc, argv, out, err))
        return *status == 0 ? kSuccess : kFailure;
    return run(arguments, out, err, sends);
}

}  // namespace wenlox::tools::sim
