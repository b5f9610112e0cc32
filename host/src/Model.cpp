#include "host/engine/Model.h"

#include <algorithm>
#include <cmath>

namespace wenlox::host {

ArrayValue ArrayValue::number(double value) { return numbers({value}); }

ArrayValue ArrayValue::numbers(std::vector<double> values) {
    ArrayValue array;
    array.dims = {1, values.size()};
    array.real = std::move(values);
    return array;
}

ArrayValue ArrayValue::string(const std::string& text) {
    ArrayValue array;
    array.classId = mxCHAR_CLASS;
    array.text = text;
    return array;
}

ArrayValue ArrayValue::logical(bool value) {
    ArrayValue array = number(value ? 1 : 0);
    array.classId = mxLOGICAL_CLASS;
    return array;
}

ArrayValue ArrayValue::empty(mxClassID classId) {
    ArrayValue array;
    array.classId = classId;
    array.dims = {0, 0};
    return array;
}

ArrayValue ArrayValue::ofClass(mxClassID classId, std::vector<double> values) {
    ArrayValue array = numbers(std::move(values));
    array.classId = classId;
    return array;
}

ArrayValue ArrayValue::complexNumber(double real, double imag) {
    ArrayValue array = number(real);
    array.imag = {imag};
    return array;
}

ArrayValue ArrayValue::sparseRow(std::vector<double> values) {
    ArrayValue array = numbers(std::move(values));
    array.sparse = true;
    return array;
}

Parameter Parameter::of(ArrayValue value) {
    Parameter parameter;
    parameter.value = std::move(value);
    return parameter;
}

Parameter Parameter::sharedArray(const std::string& name) {
    Parameter parameter;
    parameter.shared = name;
    return parameter;
}

Source Source::constant(double value) {
    Source source;
    source.value = value;
    return source;
}

Source Source::clock() {
    Source source;
    source.kind = Kind::Clock;
    return source;
}

Source Source::ramp(double slope, double startTime, double initialOutput) {
    Source source;
    source.kind = Kind::Ramp;
    source.slope = slope;
    source.startTime = startTime;
    source.initialOutput = initialOutput;
    return source;
}

Source Source::step(double stepTime, double initialValue, double finalValue) {
    Source source;
    source.kind = Kind::Step;
    source.stepTime = stepTime;
    source.initialValue = initialValue;
    source.finalValue = finalValue;
    return source;
}

Source Source::sine(double amplitude, double frequency, double phase, double bias) {
    Source source;
    source.kind = Kind::Sine;
    source.amplitude = amplitude;
    source.frequency = frequency;
    source.phase = phase;
    source.bias = bias;
    return source;
}

Source Source::table(std::vector<double> times, std::vector<double> values) {
    Source source;
    source.kind = Kind::Table;
    source.times = std::move(times);
    source.values = std::move(values);
    return source;
}

double Source::at(double t) const {
    switch (kind) {
    case Kind::Constant:
        return value;
    case Kind::Clock:
        return t;
    case Kind::Ramp:
        return t < startTime ? initialOutput : initialOutput + slope * (t - startTime);
    case Kind::Step:
        return t < stepTime ? initialValue : finalValue;
    case Kind::Sine:
        return amplitude * std::sin(frequency * t + phase) + bias;
    case Kind::Table: {
        if (values.empty()) return 0;
        size_t count = std::min(times.size(), values.size());
        // The last sample at or before t; before the first sample, the first.
        auto after = std::upper_bound(times.begin(), times.begin() + count, t);
        if (after == times.begin()) return values.front();
        return values[static_cast<size_t>(after - times.begin()) - 1];
    }
    }
    return 0;
}

}  // namespace wenlox::host
