#include "tools/sim/ModelWarnings.h"

#include <map>
#include <sstream>

#include "tools/sim/WenloxBlock.h"

namespace wenlox::tools::sim {

using host::ArrayValue;
using host::Block;
using host::Model;

namespace {

// The array a block's parameter stands for, shared ones looked up as the engine does.
ArrayValue valueOf(const Model& model, const Block& block, const std::string& name) {
    const host::Parameter& parameter = block.parameters[wenloxParameterPosition(name)];
    if (parameter.shared.empty()) return parameter.value;
    auto found = model.sharedArrays.find(parameter.shared);
    return found != model.sharedArrays.end() ? found->second : ArrayValue::number(0);
}

bool isText(const ArrayValue& value) { return value.classId == mxCHAR_CLASS; }

double firstNumber(const ArrayValue& value) { return value.real.empty() ? 0 : value.real[0]; }

std::string parameterPath(size_t block, const std::string& name) {
    return "/blocks/" + std::to_string(block) + "/parameters/" + name;
}

std::string numberText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// The block reads Port and StaticObject as a number (the value's first element): a text
// gives its first character's code.
void warnAboutTextNumbers(const Model& model, size_t index, std::vector<std::string>& warnings) {
    for (const char* name : {"Port", "StaticObject"}) {
        ArrayValue value = valueOf(model, model.blocks[index], name);
        if (!isText(value)) continue;
        std::string read = value.text.empty()
                               ? "0, as for an empty text"
                               : std::to_string(static_cast<unsigned char>(value.text[0])) +
                                     ", the code of its first character";
        warnings.push_back(parameterPath(index, name) + ": \"" + value.text +
                           "\" is a text where the block reads a number: it will read " + read +
                           " (write the number without quotes)");
    }
}

// The update rate is a byte of whole updates per second: a period over a second gives 0.
void warnAboutSlowRates(const Model& model, size_t index, std::vector<std::string>& warnings) {
    const Block& block = model.blocks[index];
    ArrayValue isStatic = valueOf(model, block, "StaticObject");
    if (!isText(isStatic) && firstNumber(isStatic) == 1) return;
    ArrayValue period = valueOf(model, block, "SamplePeriod");
    if (isText(period) || !(firstNumber(period) > 1)) return;
    double seconds = firstNumber(period);
    warnings.push_back(parameterPath(index, "SamplePeriod") + ": a period of " +
                       numberText(seconds) + " s is " + numberText(1 / seconds) +
                       " updates per second, which the object record's update rate (a byte of "
                       "whole updates per second) holds as 0");
}

}  // namespace

std::vector<std::string> modelWarnings(const Model& model) {
    std::vector<std::string> warnings;
    std::map<std::string, size_t> firstWithName;
    for (size_t i = 0; i < model.blocks.size(); ++i) {
        ArrayValue name = valueOf(model, model.blocks[i], "ObjectName");
        if (!isText(name)) continue;
        auto [first, isNew] = firstWithName.emplace(name.text, i);
        if (!isNew)
            warnings.push_back(parameterPath(i, "ObjectName") + ": \"" + name.text +
                               "\" is also the name of block " + std::to_string(first->second) +
                               "; a ParentName that names it means block " +
                               std::to_string(first->second));
    }
    for (size_t i = 0; i < model.blocks.size(); ++i) {
        warnAboutTextNumbers(model, i, warnings);
        warnAboutSlowRates(model, i, warnings);
        ArrayValue parent = valueOf(model, model.blocks[i], "ParentName");
        if (isText(parent) && !parent.text.empty() && !firstWithName.count(parent.text))
            warnings.push_back(parameterPath(i, "ParentName") + ": \"" + parent.text +
                               "\" names no object of the model; the object will have no "
                               "parent (it is placed in the world)");
    }
    return warnings;
}

}  // namespace wenlox::tools::sim
