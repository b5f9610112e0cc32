// One simulation of a model: registration, widths, sample times, start,
// sample hits, termination, in the order Simulink keeps.
#include "engine/Engine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <thread>

#include "ArrayBuilder.h"
#include "MexModule.h"
#include "MxArray.h"
#include "Schedule.h"
#include "SimStructData.h"

namespace wenlox::host {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the interruption flag.
const auto kPollInterval = std::chrono::milliseconds(20);

std::string formatNumber(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

mxArray* flagArray(int flag) { return mxCreateDoubleScalar(flag); }

class Simulation {
public:
    Simulation(MexModule& module, const Model& model, const RunOptions& options)
        : module(module), model(model), options(options) {}
    ~Simulation() { release(); }

    RunResult run();

private:
    bool build();
    bool buildParameters(size_t number, SimStruct& S);
    bool registerBlocks();
    bool propagateWidths();
    bool propagateWidths(size_t number);
    bool initializeSampleTimes();
    bool makeBlockSchedule();
    bool startBlocks();
    void stepBlocks();
    bool stepOnce(int64_t step, double t);
    bool waitUntil(double t, Clock::time_point wallStart);
    void waitForInterrupt();
    void terminateBlocks();
    void report();
    void release();

    // Calls one callback through mexFunction; false (and the run fails) when
    // it raised an exception, set an error status or misused the interface.
    bool call(size_t number, int flag, const char* callback);
    void fail(int number, const std::string& message);
    void failBlock(size_t number, const std::string& message);

    MexModule& module;
    const Model& model;
    RunOptions options;
    RunResult result;
    double stopTime = 0;

    std::map<std::string, mxArray*> sharedArrays;
    std::vector<mxArray*> ownArrays;
    std::vector<std::unique_ptr<SimStruct>> blocks;
    std::vector<BlockReport> reports;
    std::map<int, mxArray*> flags;
    Schedule schedule;
    bool stopRequested = false;
};

void Simulation::fail(int number, const std::string& message) {
    if (!result.error.empty()) return;
    result.error = message;
    result.errorBlock = number;
}

void Simulation::failBlock(size_t number, const std::string& message) {
    fail(static_cast<int>(number), blocks[number]->path + ": " + message);
}

bool Simulation::call(size_t number, int flag, const char* callback) {
    SimStruct& S = *blocks[number];
    const mxArray* arguments[2] = {flags[flag], S.self};
    try {
        module.entry(0, nullptr, 2, arguments);
    } catch (const std::exception& exception) {
        failBlock(number, std::string(callback) + " ended with an exception: " + exception.what());
        return false;
    } catch (...) {
        failBlock(number, std::string(callback) + " ended with an exception");
        return false;
    }
    if (S.errorStatus != nullptr) {
        failBlock(number, S.errorStatus);
        return false;
    }
    if (!S.hostError.empty()) {
        failBlock(number, S.hostError);
        return false;
    }
    return true;
}

bool Simulation::buildParameters(size_t number, SimStruct& S) {
    const Block& block = model.blocks[number];
    for (size_t i = 0; i < block.parameters.size(); ++i) {
        const Parameter& parameter = block.parameters[i];
        mxArray* array = nullptr;
        std::string error;
        if (!parameter.shared.empty()) {
            auto found = sharedArrays.find(parameter.shared);
            if (found == sharedArrays.end()) {
                auto value = model.sharedArrays.find(parameter.shared);
                array = value != model.sharedArrays.end() ? buildArray(value->second, error)
                                                          : mxCreateDoubleScalar(0);
                if (array == nullptr) {
                    fail(-1, "shared array " + parameter.shared + ": " + error);
                    return false;
                }
                found = sharedArrays.emplace(parameter.shared, array).first;
            }
            array = found->second;
        } else {
            array = buildArray(parameter.value, error);
            if (array == nullptr) {
                fail(static_cast<int>(number),
                     S.path + ": parameter " + std::to_string(i) + ": " + error);
                return false;
            }
            ownArrays.push_back(array);
        }
        S.parameters.push_back(array);
    }
    S.tunable.assign(S.parameters.size(), true);
    return true;
}

bool Simulation::build() {
    for (int flag :
         {SS_CALL_MDL_INITIALIZE_SIZES, SS_CALL_MDL_INITIALIZE_SAMPLE_TIMES, SS_CALL_MDL_START,
          SS_CALL_MDL_OUTPUTS, SS_CALL_MDL_TERMINATE, SS_CALL_MDL_CHECK_PARAMETERS})
        flags[flag] = flagArray(flag);
    reports.resize(model.blocks.size());
    for (size_t number = 0; number < model.blocks.size(); ++number) {
        const Block& block = model.blocks[number];
        auto S = std::make_unique<SimStruct>();
        S->path = "block " + std::to_string(number) + " (" + block.name + ")";
        S->flags = block.initialFlags;
        S->refusePortCounts = block.refusePortCounts;
        S->tFinal = stopTime;
        S->self = mxCreateNumericMatrix(1, sizeof(SimStruct*), mxUINT8_CLASS, mxREAL);
        SimStruct* address = S.get();
        std::memcpy(S->self->realData.data(), &address, sizeof address);
        blocks.push_back(std::move(S));
        if (!buildParameters(number, *blocks.back())) return false;
    }
    return true;
}

bool Simulation::registerBlocks() {
    for (size_t number = 0; number < blocks.size(); ++number) {
        SimStruct& S = *blocks[number];
        reports[number].sizesInitialized = true;
        if (!call(number, SS_CALL_MDL_INITIALIZE_SIZES, "mdlInitializeSizes")) return false;
        int supplied = static_cast<int>(S.parameters.size());
        if (S.declaredParameters != supplied) {
            failBlock(number, "the S-function declares " + std::to_string(S.declaredParameters) +
                                  " dialog parameters but the model supplies " +
                                  std::to_string(supplied));
            return false;
        }
    }
    return true;
}

bool Simulation::propagateWidths(size_t number) {
    SimStruct& S = *blocks[number];
    const Block& block = model.blocks[number];
    int signals = static_cast<int>(block.inputs.size());
    if (S.inputWidths.size() > 1) {
        failBlock(number, "declares " + std::to_string(S.inputWidths.size()) +
                              " input ports; models connect input port 0 only");
        return false;
    }
    if (S.inputWidths.empty() && signals > 0) {
        failBlock(number, "has no input port for the model's " + std::to_string(signals) +
                              " input signals");
        return false;
    }
    if (!S.inputWidths.empty()) {
        int& width = S.inputWidths[0];
        if (width == DYNAMICALLY_SIZED) width = signals;
        if (width != signals) {
            failBlock(number, "input port 0 has width " + std::to_string(width) +
                                  " but the model supplies " + std::to_string(signals) +
                                  " signals");
            return false;
        }
        S.inputValues.assign(width, 0.0);
        S.inputPointers.clear();
        for (const real_T& value : S.inputValues) S.inputPointers.push_back(&value);
    }
    for (size_t port = 0; port < S.outputWidths.size(); ++port) {
        int& width = S.outputWidths[port];
        if (width == DYNAMICALLY_SIZED) width = S.inputWidths.empty() ? 1 : S.inputWidths[0];
        if (width < 0) {
            failBlock(number, "output port " + std::to_string(port) + " has width " +
                                  std::to_string(width));
            return false;
        }
        S.outputs.emplace_back(width, 0.0);
    }
    S.rwork.assign(S.rworkCount, 0.0);
    S.iwork.assign(S.iworkCount, 0);
    S.pwork.assign(S.pworkCount, nullptr);
    return true;
}

bool Simulation::propagateWidths() {
    for (size_t number = 0; number < blocks.size(); ++number)
        if (!propagateWidths(number)) return false;
    return true;
}

bool Simulation::initializeSampleTimes() {
    for (size_t number = 0; number < blocks.size(); ++number) {
        // Counted as initialised before the call, so that a block that fails
        // here is still terminated.
        reports[number].sampleTimesInitialized = true;
        if (!call(number, SS_CALL_MDL_INITIALIZE_SAMPLE_TIMES, "mdlInitializeSampleTimes"))
            return false;
    }
    return true;
}

bool Simulation::makeBlockSchedule() {
    std::vector<SampleTime> sampleTimes;
    for (size_t number = 0; number < blocks.size(); ++number) {
        SimStruct& S = *blocks[number];
        if (S.samplePeriods.size() != 1) {
            failBlock(number, "declares " + std::to_string(S.samplePeriods.size()) +
                                  " sample times; this host runs blocks with exactly one");
            return false;
        }
        double period = S.samplePeriods[0], offset = S.offsetTimes[0];
        if (!(period > 0)) {
            failBlock(number, "sample time " + formatNumber(period) +
                                  " is not supported: a discrete period greater than 0, or inf, "
                                  "is needed");
            return false;
        }
        if (!(offset >= 0) || (!std::isinf(period) && offset >= period)) {
            failBlock(number, "offset time " + formatNumber(offset) +
                                  " must be at least 0 and smaller than the period " +
                                  formatNumber(period));
            return false;
        }
        sampleTimes.push_back({period, offset});
    }
    std::string error;
    if (!makeSchedule(sampleTimes, stopTime, schedule, error)) {
        fail(-1, error);
        return false;
    }
    result.stepSize = schedule.step;
    return true;
}

bool Simulation::startBlocks() {
    for (size_t number = 0; number < blocks.size(); ++number) {
        reports[number].started = true;
        if (!call(number, SS_CALL_MDL_START, "mdlStart")) return false;
    }
    return true;
}

bool Simulation::waitUntil(double t, Clock::time_point wallStart) {
    if (options.realtimeFactor <= 0) return true;
    auto due = wallStart + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(t / options.realtimeFactor));
    while (Clock::now() < due) {
        if (interruptRequested()) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(kPollInterval, due - Clock::now()));
    }
    return true;
}

void Simulation::waitForInterrupt() {
    while (!interruptRequested()) std::this_thread::sleep_for(kPollInterval);
}

bool Simulation::stepOnce(int64_t step, double t) {
    for (size_t number = 0; number < blocks.size(); ++number) {
        if (schedule.firstHit[number] != step) continue;
        SimStruct& S = *blocks[number];
        const std::vector<Source>& inputs = model.blocks[number].inputs;
        for (size_t i = 0; i < inputs.size(); ++i) S.inputValues[i] = inputs[i].at(t);
        S.t = t;
        ++reports[number].hits;
        if (!call(number, SS_CALL_MDL_OUTPUTS, "mdlOutputs")) return false;
        if (S.stopRequested) stopRequested = true;
        int64_t between = schedule.stepsBetweenHits[number];
        schedule.firstHit[number] = between > 0 ? step + between : Schedule::kNever;
    }
    return true;
}

// Steps with no hit change nothing a block can see, so the loop goes from
// one hit to the next; t is always computed from the step number.
void Simulation::stepBlocks() {
    Clock::time_point wallStart = Clock::now();
    for (;;) {
        int64_t next = Schedule::kNever;
        for (int64_t first : schedule.firstHit) next = std::min(next, first);
        if (next == Schedule::kNever || next > schedule.lastStep) {
            if (std::isinf(stopTime)) {
                waitForInterrupt();
                result.interrupted = true;
            } else if (!waitUntil(stopTime, wallStart)) {
                result.interrupted = true;
            }
            return;
        }
        double t = static_cast<double>(next) * schedule.step;
        if (interruptRequested() || !waitUntil(t, wallStart)) {
            result.interrupted = true;
            return;
        }
        if (!stepOnce(next, t)) return;
        ++result.steps;
        result.lastTime = t;
        if (stopRequested) return;
    }
}

void Simulation::terminateBlocks() {
    for (size_t number = 0; number < blocks.size(); ++number) {
        if (!reports[number].sampleTimesInitialized) continue;
        reports[number].terminated = true;
        // An earlier error status would be reported again; the first one stands.
        blocks[number]->errorStatus = nullptr;
        blocks[number]->hostError.clear();
        call(number, SS_CALL_MDL_TERMINATE, "mdlTerminate");
    }
}

void Simulation::report() {
    for (size_t number = 0; number < blocks.size(); ++number) {
        const SimStruct& S = *blocks[number];
        BlockReport& r = reports[number];
        r.path = S.path;
        r.suppliedParameters = static_cast<int>(S.parameters.size());
        r.declaredParameters = S.declaredParameters;
        r.tunable = S.tunable;
        r.contStates = S.contStates;
        r.discStates = S.discStates;
        r.inputPorts = static_cast<int>(S.inputWidths.size());
        r.outputPorts = static_cast<int>(S.outputWidths.size());
        r.inputWidths = S.inputWidths;
        r.directFeedThrough = S.directFeedThrough;
        r.outputWidths = S.outputWidths;
        r.sampleTimes = static_cast<int>(S.samplePeriods.size());
        if (!S.samplePeriods.empty()) {
            r.samplePeriod = S.samplePeriods[0];
            r.offsetTime = S.offsetTimes[0];
        }
        r.rwork = S.rworkCount;
        r.iwork = S.iworkCount;
        r.pwork = S.pworkCount;
        r.modes = S.modes;
        r.nonsampledZCs = S.nonsampledZCs;
        r.options = S.options;
        r.flags = S.flags;
        if (!S.outputs.empty()) r.lastOutput = S.outputs[0];
        for (const mxArray* parameter : S.parameters)
            r.parameterData.push_back(realDataAsDoubles(parameter));
    }
    reports.resize(blocks.size());
    result.blocks = std::move(reports);
}

void Simulation::release() {
    for (auto& entry : sharedArrays) mxDestroyArray(entry.second);
    sharedArrays.clear();
    for (mxArray* array : ownArrays) mxDestroyArray(array);
    ownArrays.clear();
    for (auto& entry : flags) mxDestroyArray(entry.second);
    flags.clear();
    for (auto& S : blocks) mxDestroyArray(S->self);
    blocks.clear();
}

RunResult Simulation::run() {
    stopTime = options.stopTime.value_or(model.stopTime);
    if (!(stopTime >= 0)) {
        fail(-1, "the stop time must be 0 or more, not " + formatNumber(stopTime));
        return result;
    }
    if (build() && registerBlocks() && propagateWidths() && !options.registrationOnly) {
        if (initializeSampleTimes() && makeBlockSchedule() && startBlocks()) stepBlocks();
        terminateBlocks();
    }
    result.ok = result.error.empty();
    report();
    return result;
}

}  // namespace

RunResult runModel(MexModule& module, const Model& model, const RunOptions& options) {
    Simulation simulation(module, model, options);
    return simulation.run();
}

}  // namespace wenlox::host
