#include "SimCommand.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>

#include "engine/Engine.h"
#include "engine/ModelFile.h"
#include "tools/common/VersionOption.h"

namespace wenlox::sim {

namespace {

using namespace wenlox::host;

struct SimArguments {
    std::string model;
    std::string stopTime;
    std::string realtime;
    int runs = 1;
    bool check = false;
    std::string module;
};

// strtod, which also reads "inf" and "Inf"; false for anything else.
bool parseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size();
}

bool parseOptions(const SimArguments& arguments, RunOptions& options, std::ostream& err) {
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
        double factor;
        if (!parseNumber(arguments.realtime, factor) || !(factor > 0) || std::isinf(factor)) {
            err << "wenlox-sim: --realtime: expected a factor greater than 0, not \""
                << arguments.realtime << "\"\n";
            return false;
        }
        options.realtimeFactor = factor;
    }
    options.registrationOnly = arguments.check;
    return true;
}

int run(const SimArguments& arguments, std::ostream& out, std::ostream& err) {
    RunOptions options;
    if (!parseOptions(arguments, options, err)) return kFailure;

    ModelFileResult loaded = loadModelFile(arguments.model);
    if (!loaded.ok) {
        err << "wenlox-sim: " << loaded.error << "\n";
        return kFailure;
    }
    std::string modulePath =
        arguments.module.empty() ? moduleBesideExecutable("wenlox") : arguments.module;
    std::string error;
    std::shared_ptr<MexModule> module = loadMexModule(modulePath, error);
    if (module == nullptr) {
        err << "wenlox-sim: " << error << "\n";
        return kFailure;
    }

    for (int runNumber = 1; runNumber <= arguments.runs; ++runNumber) {
        if (interruptRequested()) return kInterrupted;
        RunResult result = runModel(*module, loaded.model, options);
        std::cout.flush();
        if (!result.ok) {
            err << "wenlox-sim: " << result.error << "\n";
            return kFailure;
        }
        if (result.interrupted) {
            err << "wenlox-sim: interrupted after t = " << result.lastTime << "\n";
            return kInterrupted;
        }
    }
    if (arguments.check) {
        size_t blocks = loaded.model.blocks.size();
        out << arguments.model << ": " << blocks << (blocks == 1 ? " block" : " blocks")
            << " registered, parameters accepted\n";
    }
    return kSuccess;
}

const char* kFooter = R"(
Exit status: 0 on success, 1 for a bad command line, a model error, a module
that does not load or an error status of a block, 130 after Ctrl-C. Ctrl-C
lets the current step finish and terminates every block; a second Ctrl-C ends
the process at once.

)";

}  // namespace

int simMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Runs a Simulink-like model of wenlox blocks, as Simulink's fixed-step "
        "discrete solver would, through the wenlox MEX module.",
        "wenlox-sim"};
    wenlox::tools::addVersionOption(app);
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
    app.add_flag("--check", arguments.check,
                 "check the model and the blocks' parameters (registration only); connect nowhere");
    app.add_option("--module", arguments.module,
                   "the MEX module to run (default: the wenlox module beside this program)");
    app.footer(std::string(kFooter) + modelFileHelp());
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int status = app.exit(error, out, err);
        return status == 0 ? kSuccess : kFailure;
    }
    return run(arguments, out, err);
}

}  // namespace wenlox::sim
