// A model for the stand-in host: blocks with their dialog parameters and input
// signals, and a stop time. Built in C++ or read from a model file
// (ModelFile.h); run by the engine (Engine.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "matrix.h"

namespace wenlox::host {

// The description of one mxArray. Numeric and logical values are given as
// doubles and converted to the class; text is UTF-8.
struct ArrayValue {
    mxClassID classId = mxDOUBLE_CLASS;
    std::vector<size_t> dims{1, 1};
    std::vector<double> real;
    std::vector<double> imag;  // not empty: a complex array
    bool sparse = false;       // double or logical, two dimensions
    std::string text;          // char arrays

    static ArrayValue number(double value);
    static ArrayValue numbers(std::vector<double> values);  // a 1 x n row
    static ArrayValue string(const std::string& text);      // a 1 x n char row
    static ArrayValue logical(bool value);
    static ArrayValue empty(mxClassID classId = mxDOUBLE_CLASS);  // 0 x 0
    static ArrayValue ofClass(mxClassID classId, std::vector<double> values);
    static ArrayValue complexNumber(double real, double imag);
    static ArrayValue sparseRow(std::vector<double> values);  // 1 x n sparse double
};

// One dialog parameter: its own array, or a reference to an array of the
// model that every block naming it shares (same mxArray, same data).
struct Parameter {
    ArrayValue value;
    std::string shared;  // not empty: the name of a shared array of the model

    static Parameter of(ArrayValue value);
    static Parameter sharedArray(const std::string& name);
};

// A Simulink-like signal source, evaluated at each sample hit of its block.
struct Source {
    enum class Kind { Constant, Clock, Ramp, Step, Sine, Table };
    Kind kind = Kind::Constant;
    double value = 0;                                          // Constant
    double slope = 1, startTime = 0, initialOutput = 0;        // Ramp
    double stepTime = 1, initialValue = 0, finalValue = 1;     // Step
    double amplitude = 1, frequency = 1, phase = 0, bias = 0;  // Sine; frequency in rad/s
    std::vector<double> times, values;  // Table: ascending times, each value held until the next

    static Source constant(double value);
    static Source clock();
    // initialOutput until startTime, then rising by slope per second.
    static Source ramp(double slope, double startTime = 0, double initialOutput = 0);
    // initialValue before stepTime, finalValue from stepTime on.
    static Source step(double stepTime, double initialValue = 0, double finalValue = 1);
    // amplitude * sin(frequency * t + phase) + bias.
    static Source sine(double amplitude, double frequency, double phase = 0, double bias = 0);
    // Before the first time: the first value.
    static Source table(std::vector<double> times, std::vector<double> values);

    double at(double t) const;
};

struct Block {
    std::string name;                   // how reports name the block (its object name)
    std::vector<Parameter> parameters;  // in the order in which the host supplies them
    std::vector<Source> inputs;         // the signals of input port 0; its width is their count
};

struct Model {
    double stopTime = 10;  // seconds; may be infinite
    std::vector<Block> blocks;
    // Arrays shared by name. Rebuilt from these values for every run; a name
    // that parameters refer to but that is missing here starts as the double 0.
    std::map<std::string, ArrayValue> sharedArrays;
};

}  // namespace wenlox::host
