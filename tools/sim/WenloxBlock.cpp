#include "tools/sim/WenloxBlock.h"

#include "tools/common/ToolError.h"

namespace wenlox::tools::sim {

const std::vector<std::string>& wenloxParameterNames() {
    static const std::vector<std::string> names = {
        "SamplePeriod",   "BlockCounter", "HostAddress",   "Port",
        "MeshName",       "ObjectName",   "ObjectValues6", "ObjectValues3",
        "SimulationName", "BlockIndex",   "ParentName",    "StaticObject"};
    return names;
}

int wenloxParameterPosition(const std::string& name) {
    const std::vector<std::string>& names = wenloxParameterNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

Block wenloxBlock(const std::map<std::string, Parameter>& byName, std::vector<Source> inputs) {
    for (const auto& entry : byName)
        if (wenloxParameterPosition(entry.first) < 0)
            throw ToolError("build a wenlox block with", "parameter \"" + entry.first + "\"",
                            "the block has no parameter of that name");
    Block block;
    for (const std::string& name : wenloxParameterNames()) {
        auto found = byName.find(name);
        if (found != byName.end()) {
            block.parameters.push_back(found->second);
        } else if (name == "BlockCounter") {
            block.parameters.push_back(Parameter::sharedArray("BlockCounter"));
        } else if (name == "BlockIndex") {
            block.parameters.push_back(Parameter::of(ArrayValue::number(0)));
        } else {
            throw ToolError("build a wenlox block without", "parameter \"" + name + "\"",
                            "the block needs it");
        }
    }
    const Parameter& objectName = block.parameters[wenloxParameterPosition("ObjectName")];
    if (objectName.value.classId == mxCHAR_CLASS) block.name = objectName.value.text;
    block.inputs = std::move(inputs);
    return block;
}

Block defaultWenloxBlock(const std::string& objectName) {
    std::map<std::string, Parameter> byName = {
        {"SamplePeriod", Parameter::of(ArrayValue::number(0.1))},
        {"HostAddress", Parameter::of(ArrayValue::string("127.0.0.1"))},
        {"Port", Parameter::of(ArrayValue::number(0))},
        {"MeshName", Parameter::of(ArrayValue::string("cube"))},
        {"ObjectName", Parameter::of(ArrayValue::string(objectName))},
        {"ObjectValues6", Parameter::of(ArrayValue::numbers({0, 0, 0, 0, 0, 0}))},
        {"ObjectValues3", Parameter::of(ArrayValue::numbers({0, 0, 0}))},
        {"SimulationName", Parameter::of(ArrayValue::string("sim"))},
        {"ParentName", Parameter::of(ArrayValue::string(""))},
        {"StaticObject", Parameter::of(ArrayValue::number(0))}};
    return wenloxBlock(byName, std::vector<Source>(9, Source::constant(0)));
}

Parameter& wenloxParameter(Block& block, const std::string& name) {
    int position = wenloxParameterPosition(name);
    if (position < 0 || static_cast<size_t>(position) >= block.parameters.size())
        throw ToolError("find", "parameter \"" + name + "\"", "the wenlox block has none");
    return block.parameters[position];
}

}  // namespace wenlox::tools::sim
