// The engine: loads a MEX module and runs models through its mexFunction as
// Simulink's fixed-step discrete solver would.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/engine/HostError.h"
#include "host/engine/Model.h"

namespace wenlox::host {

class MexModule;

// Opens a MEX module by path and finds mexFunction. Modules stay loaded for
// the life of the process, as MATLAB keeps a MEX file loaded: opening the same
// path again gives the same module, with its static state. Throws HostError
// with the path and the loader's message.
inline std::shared_ptr<MexModule> loadMexModule(const std::string& path);

// The file name extension of MEX modules on this platform (mexa64, mexw32).
const char* mexModuleExtension();
// NAME.EXT beside the running executable.
std::string moduleBesideExecutable(const std::string& name);

// The process-wide interruption flag: the engine looks at it between steps
// and ends the run as a normal stop does. Safe to set from a signal handler.
void requestInterrupt();
void clearInterrupt();
bool interruptRequested();

struct RunOptions {
    std::optional<double> stopTime;  // replaces the model's stop time
    // Called before each step with its simulated time, and once more with the
    // stop time when the last step is done, so that the caller can pace the
    // run (by the wall clock, for one). False ends the run as an interruption.
    std::function<bool(double t)> beforeStep;
    bool registrationOnly = false;  // mdlInitializeSizes of every block, nothing more
};

// What a block declared and what happened to it in one run.
struct BlockReport {
    std::string path;  // "block N (name)"
    int suppliedParameters = 0;
    int declaredParameters = 0;
    std::vector<bool> tunable;  // per supplied parameter; true unless declared otherwise
    int contStates = 0, discStates = 0;
    int inputPorts = 0, outputPorts = 0;
    std::vector<int> inputWidths;  // as declared; after propagation as run
    std::vector<bool> directFeedThrough;
    std::vector<int> outputWidths;
    int sampleTimes = 0;
    double samplePeriod = 0, offsetTime = 0;
    int rwork = 0, iwork = 0, pwork = 0, modes = 0, nonsampledZCs = 0;
    uint32_t options = 0;
    uint32_t flags = 0;
    bool sizesInitialized = false, sampleTimesInitialized = false, started = false,
         terminated = false;
    uint64_t hits = 0;                               // mdlOutputs calls
    std::vector<double> lastOutput;                  // output port 0 after the run
    std::vector<std::vector<double>> parameterData;  // real data of each parameter after the run
};

struct RunResult {
    bool ok = false;           // ran to its end (or was interrupted) without an error
    bool interrupted = false;  // ended by requestInterrupt or ssSetStopRequested
    std::string error;         // the engine's or the block's message; names the block
    int errorBlock = -1;       // number of the block the error concerns, -1 for none
    double stepSize = 0;       // the fundamental step
    uint64_t steps = 0;        // steps taken, the one at t = 0 included
    double lastTime = 0;       // time of the last step
    std::vector<BlockReport> blocks;
};

// Runs one simulation of the model. What happens in the simulation, a block's
// error status included, is its result; what keeps the host from running the
// model (a negative stop time, an array that cannot be built, sample times
// without a common step) throws HostError, after terminating any block that was
// set up. The same module may run many models, one after the other.
inline RunResult runModel(MexModule& module, const Model& model, const RunOptions& options = {});

// The library's side of the two above (see CarriedError in HostError.h);
// conditions are for tests only (EngineTesting.h), one per block from the first.
struct BlockConditions;
std::shared_ptr<MexModule> loadMexModuleCarrying(const std::string& path, CarriedError& error);
RunResult runModelCarrying(MexModule& module, const Model& model, const BlockConditions* conditions,
                           size_t conditionCount, const RunOptions& options, CarriedError& error);

inline std::shared_ptr<MexModule> loadMexModule(const std::string& path) {
    CarriedError error;
    std::shared_ptr<MexModule> module = loadMexModuleCarrying(path, error);
    error.throwIfKept();
    return module;
}

inline RunResult runModel(MexModule& module, const Model& model, const RunOptions& options) {
    CarriedError error;
    RunResult result = runModelCarrying(module, model, nullptr, 0, options, error);
    error.throwIfKept();
    return result;
}

}  // namespace wenlox::host
