// Models of the recorder test module, and what its command window shows.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/engine/CommandWindow.h"
#include "host/engine/Engine.h"
#include "host/engine/EngineTesting.h"
#include "host/engine/HostError.h"
#include "host/engine/Model.h"
#include "simstruc.h"

namespace wenlox::host::test {

struct RecorderBlock {
    RecorderBlock(std::string name, double period = 0.1, double offset = 0, std::string action = "",
                  double actionTime = 0, double inputWidth = DYNAMICALLY_SIZED,
                  double outputWidth = 1, std::vector<Source> inputs = {Source::clock()})
        : name(std::move(name)),
          period(period),
          offset(offset),
          action(std::move(action)),
          actionTime(actionTime),
          inputWidth(inputWidth),
          outputWidth(outputWidth),
          inputs(std::move(inputs)) {}

    std::string name;
    double period;
    double offset;
    std::string action;  // what the recorder does besides recording, see recorder.cpp
    double actionTime;
    double inputWidth;
    double outputWidth;
    std::vector<Source> inputs;
};

inline Block recorderBlock(const RecorderBlock& recorder) {
    Block block;
    block.name = recorder.name;
    for (const ArrayValue& value :
         {ArrayValue::number(recorder.period), ArrayValue::number(recorder.offset),
          ArrayValue::string(recorder.action), ArrayValue::number(recorder.actionTime),
          ArrayValue::number(recorder.inputWidth), ArrayValue::number(recorder.outputWidth)})
        block.parameters.push_back(Parameter::of(value));
    block.inputs = recorder.inputs;
    return block;
}

inline Model recorderModel(double stopTime, const std::vector<RecorderBlock>& recorders) {
    Model model;
    model.stopTime = stopTime;
    for (const RecorderBlock& recorder : recorders) model.blocks.push_back(recorderBlock(recorder));
    return model;
}

inline std::shared_ptr<MexModule> loadTestModule(const char* path) { return loadMexModule(path); }

inline std::shared_ptr<MexModule> recorderModule() {
    return loadTestModule(WENLOX_RECORDER_MODULE);
}

struct Recorded {
    RunResult result;
    std::string hostError;  // what the engine threw, if it did
    std::vector<std::string> lines;

    // The events of one block, its path stripped: "sizes", "outputs t=0 u=0", ...
    std::vector<std::string> of(const std::string& blockPath) const {
        std::vector<std::string> events;
        for (const std::string& line : lines)
            if (line.rfind(blockPath + " ", 0) == 0)
                events.push_back(line.substr(blockPath.size() + 1));
        return events;
    }

    // The times of one block's mdlOutputs calls, exactly as it saw them.
    std::vector<double> outputTimes(const std::string& blockPath) const {
        std::vector<double> times;
        for (const std::string& event : of(blockPath))
            if (event.rfind("outputs t=", 0) == 0)
                times.push_back(std::strtod(event.c_str() + 10, nullptr));
        return times;
    }

    bool saw(const std::string& blockPath, const std::string& eventPrefix) const {
        for (const std::string& event : of(blockPath))
            if (event.rfind(eventPrefix, 0) == 0) return true;
        return false;
    }
};

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline Recorded runRecorded(MexModule& module, const Model& model, const RunOptions& options = {},
                            const std::vector<BlockConditions>& conditions = {}) {
    clearInterrupt();
    CommandWindowCapture window;
    Recorded recorded;
    try {
        recorded.result = runModelUnder(module, model, conditions, options);
    } catch (const HostError& error) {
        recorded.hostError = error.what();
    }
    recorded.lines = splitLines(window.text());
    clearInterrupt();
    return recorded;
}

}  // namespace wenlox::host::test
