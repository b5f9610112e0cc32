// One simulation of a model: registration, widths, sample times, start,
// sample hits, termination, in the order Simulink keeps.
#include "host/engine/Engine.h"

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
#include "NumberText.h"
#include "SFunctionDispatch.h"
#include "Schedule.h"
#include "SimStructData.h"
#include "host/engine/EngineTesting.h"
#include "host/engine/HostError.h"

namespace wenlox::host {

namespace {

// How often a wait looks at the interruption flag.
const auto kPollInterval = std::chrono::milliseconds(20);

const Callback kCallbacks[] = {Callback::InitializeSizes, Callback::InitializeSampleTimes,
                               Callback::Start,           Callback::Outputs,
                               Callback::Terminate,       Callback::CheckParameters};

class Simulation {
public:
    Simulation(MexModule& module, const Model& model, const RunOptions& options,
               const std::vector<BlockConditions>& conditions)
        : module_(module), model_(model), options_(options), conditions_(conditions) {}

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
    bool pace(double t);
    void waitForInterrupt();
    void terminateBlocks();
    void report();

    // Calls one callback through mexFunction; false (and the run fails) when
    // it raised an exception, set an error status or misused the interface.
    bool call(size_t number, Callback callback, const char* name);
    void fail(int number, const std::string& message);
    void failBlock(size_t number, const std::string& message);

    MexModule& module_;
    const Model& model_;
    RunOptions options_;
    const std::vector<BlockConditions>& conditions_;
    RunResult result_;
    double stopTime_ = 0;

    // Declared before the blocks, which point at them, so that they go last.
    std::map<std::string, OwnedArray> sharedArrays_;
    std::vector<OwnedArray> ownArrays_;
    std::map<Callback, OwnedArray> callbackArrays_;
    std::vector<std::unique_ptr<SimStruct>> blocks_;
    std::vector<BlockReport> reports_;
    Schedule schedule_;
    bool stopRequested_ = false;
};

void Simulation::fail(int number, const std::string& message) {
    if (!result_.error.empty()) return;
    result_.error = message;
    result_.errorBlock = number;
}

void Simulation::failBlock(size_t number, const std::string& message) {
    fail(static_cast<int>(number), blocks_[number]->path + ": " + message);
}

bool Simulation::call(size_t number, Callback callback, const char* name) {
    SimStruct& S = *blocks_[number];
    const mxArray* arguments[2] = {callbackArrays_[callback].get(), S.self.get()};
    try {
        module_.entry(0, nullptr, 2, arguments);
    } catch (const std::exception& exception) {
        failBlock(number, std::string(name) + " ended with an exception: " + exception.what());
        return false;
    } catch (...) {
        failBlock(number, std::string(name) + " ended with an exception");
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
    const Block& block = model_.blocks[number];
    for (size_t i = 0; i < block.parameters.size(); ++i) {
        const Parameter& parameter = block.parameters[i];
        if (!parameter.shared.empty()) {
            auto found = sharedArrays_.find(parameter.shared);
            if (found == sharedArrays_.end()) {
                auto value = model_.sharedArrays.find(parameter.shared);
                OwnedArray array =
                    value != model_.sharedArrays.end()
                        ? buildArray(value->second, "shared array " + parameter.shared)
                        : OwnedArray(mxCreateDoubleScalar(0));
                found = sharedArrays_.emplace(parameter.shared, std::move(array)).first;
            }
            S.parameters.push_back(found->second.get());
        } else {
            OwnedArray array =
                buildArray(parameter.value, "parameter " + std::to_string(i) + " of " + S.path);
            S.parameters.push_back(array.get());
            ownArrays_.push_back(std::move(array));
        }
    }
    S.tunable.assign(S.parameters.size(), true);
    return true;
}

bool Simulation::build() {
    for (Callback callback : kCallbacks)
        callbackArrays_[callback] = OwnedArray(mxCreateDoubleScalar(static_cast<int>(callback)));
    reports_.resize(model_.blocks.size());
    for (size_t number = 0; number < model_.blocks.size(); ++number) {
        const Block& block = model_.blocks[number];
        auto S = std::make_unique<SimStruct>();
        S->path = "block " + std::to_string(number) + " (" + block.name + ")";
        if (number < conditions_.size()) {
            S->flags = conditions_[number].flagWordBeforeRegistration;
            S->refusePortCounts = conditions_[number].refusePortCounts;
        }
        S->tFinal = stopTime_;
        S->self.reset(mxCreateNumericMatrix(1, sizeof(SimStruct*), mxUINT8_CLASS, mxREAL));
        SimStruct* address = S.get();
        std::memcpy(S->self->realData.data(), &address, sizeof address);
        blocks_.push_back(std::move(S));
        if (!buildParameters(number, *blocks_.back())) return false;
    }
    return true;
}

bool Simulation::registerBlocks() {
    for (size_t number = 0; number < blocks_.size(); ++number) {
        SimStruct& S = *blocks_[number];
        reports_[number].sizesInitialized = true;
        if (!call(number, Callback::InitializeSizes, "mdlInitializeSizes")) return false;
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
    SimStruct& S = *blocks_[number];
    const Block& block = model_.blocks[number];
    int signals = static_cast<int>(block.inputs.size());
    if (S.inputWidths.size() > 1) {
        failBlock(number, "declares " + std::to_string(S.inputWidths.size()) +
                              " input ports; models connect input port 0 only");
        return false;
    }
    if (S.inputWidths.empty() && signals > 0) {
        failBlock(number, "has no input port for the model_'s " + std::to_string(signals) +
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
    for (size_t number = 0; number < blocks_.size(); ++number)
        if (!propagateWidths(number)) return false;
    return true;
}

bool Simulation::initializeSampleTimes() {
    for (size_t number = 0; number < blocks_.size(); ++number) {
        // Counted as initialised before the call, so that a block that fails
        // here is still terminated.
        reports_[number].sampleTimesInitialized = true;
        if (!call(number, Callback::InitializeSampleTimes, "mdlInitializeSampleTimes"))
            return false;
    }
    return true;
}

bool Simulation::makeBlockSchedule() {
    std::vector<SampleTime> sampleTimes;
    for (size_t number = 0; number < blocks_.size(); ++number) {
        SimStruct& S = *blocks_[number];
        if (S.samplePeriods.size() != 1) {
            failBlock(number, "declares " + std::to_string(S.samplePeriods.size()) +
                                  " sample times; this host runs blocks with exactly one");
            return false;
        }
        double period = S.samplePeriods[0], offset = S.offsetTimes[0];
        if (!(period > 0)) {
            failBlock(number, "sample time " + exactNumberText(period) +
                                  " is not supported: a discrete period greater than 0, or inf, "
                                  "is needed");
            return false;
        }
        if (!(offset >= 0) || (!std::isinf(period) && offset >= period)) {
            failBlock(number, "offset time " + exactNumberText(offset) +
                                  " must be at least 0 and smaller than the period " +
                                  exactNumberText(period));
            return false;
        }
        sampleTimes.push_back({period, offset});
    }
    schedule_ = makeSchedule(sampleTimes, stopTime_);
    result_.stepSize = schedule_.step;
    return true;
}

bool Simulation::startBlocks() {
    for (size_t number = 0; number < blocks_.size(); ++number) {
        reports_[number].started = true;
        if (!call(number, Callback::Start, "mdlStart")) return false;
    }
    return true;
}

bool Simulation::pace(double t) { return !options_.beforeStep || options_.beforeStep(t); }

void Simulation::waitForInterrupt() {
    while (!interruptRequested()) std::this_thread::sleep_for(kPollInterval);
}

bool Simulation::stepOnce(int64_t step, double t) {
    for (size_t number = 0; number < blocks_.size(); ++number) {
        if (schedule_.firstHit[number] != step) continue;
        SimStruct& S = *blocks_[number];
        const std::vector<Source>& inputs = model_.blocks[number].inputs;
        for (size_t i = 0; i < inputs.size(); ++i) S.inputValues[i] = inputs[i].at(t);
        S.t = t;
        ++reports_[number].hits;
        if (!call(number, Callback::Outputs, "mdlOutputs")) return false;
        if (S.stopRequested) stopRequested_ = true;
        int64_t between = schedule_.stepsBetweenHits[number];
        schedule_.firstHit[number] = between > 0 ? step + between : Schedule::kNever;
    }
    return true;
}

// Steps with no hit change nothing a block can see, so the loop goes from
// one hit to the next; t is always computed from the step number.
void Simulation::stepBlocks() {
    for (;;) {
        int64_t next = Schedule::kNever;
        for (int64_t first : schedule_.firstHit) next = std::min(next, first);
        if (next == Schedule::kNever || next > schedule_.lastStep) {
            if (std::isinf(stopTime_)) {
                waitForInterrupt();
                result_.interrupted = true;
            } else if (!pace(stopTime_)) {
                result_.interrupted = true;
            }
            return;
        }
        double t = static_cast<double>(next) * schedule_.step;
        if (interruptRequested() || !pace(t)) {
            result_.interrupted = true;
            return;
        }
        if (!stepOnce(next, t)) return;
        ++result_.steps;
        result_.lastTime = t;
        if (stopRequested_) return;
    }
}

void Simulation::terminateBlocks() {
    for (size_t number = 0; number < blocks_.size(); ++number) {
        if (!reports_[number].sampleTimesInitialized) continue;
        reports_[number].terminated = true;
        // An earlier error status would be reported again; the first one stands.
        blocks_[number]->errorStatus = nullptr;
        blocks_[number]->hostError.clear();
        call(number, Callback::Terminate, "mdlTerminate");
    }
}

void Simulation::report() {
    for (size_t number = 0; number < blocks_.size(); ++number) {
        const SimStruct& S = *blocks_[number];
        BlockReport& r = reports_[number];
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
    reports_.resize(blocks_.size());
    result_.blocks = std::move(reports_);
}

RunResult Simulation::run() {
    stopTime_ = options_.stopTime.value_or(model_.stopTime);
    if (!(stopTime_ >= 0))
        throw HostError("run", "to the stop time " + exactNumberText(stopTime_),
                        "a stop time is 0 or more");
    if (build() && registerBlocks() && propagateWidths() && !options_.registrationOnly) {
        try {
            if (initializeSampleTimes() && makeBlockSchedule() && startBlocks()) stepBlocks();
        } catch (const HostError&) {
            // Blocks that were set up are terminated before the host gives up.
            terminateBlocks();
            throw;
        }
        terminateBlocks();
    }
    result_.ok = result_.error.empty();
    report();
    return result_;
}

}  // namespace

RunResult runModelCarrying(MexModule& module, const Model& model, const BlockConditions* conditions,
                           size_t conditionCount, const RunOptions& options, CarriedError& error) {
    try {
        std::vector<BlockConditions> perBlock(conditions, conditions + conditionCount);
        Simulation simulation(module, model, options, perBlock);
        return simulation.run();
    } catch (const HostError& thrown) {
        error.keep(thrown);
        return RunResult();
    }
}

}  // namespace wenlox::host
