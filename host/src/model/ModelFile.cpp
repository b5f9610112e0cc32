#include "host/engine/ModelFile.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "ModelValues.h"
#include "host/engine/WenloxBlock.h"

namespace wenlox::host {

using nlohmann::json;

namespace {

std::string lineAndColumn(const std::string& text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// nlohmann's message without its "[json.exception...] parse error at line L,
// column C: " prefix, which the file:line:column form replaces.
std::string parseReason(const std::string& what) {
    size_t column = what.find("column ");
    size_t colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

double parseStopTime(const json& root) {
    if (!root.contains("stopTime"))
        throw ModelError("", "missing \"stopTime\" (a number or \"inf\")");
    const json& value = root["stopTime"];
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        if (text == "inf" || text == "Inf" || text == "infinity") return HUGE_VAL;
        throw ModelError("/stopTime", "expected a number or \"inf\", not \"" + text + "\"");
    }
    if (!value.is_number()) throw ModelError("/stopTime", "expected a number or \"inf\"");
    double stop = value.get<double>();
    if (stop < 0) throw ModelError("/stopTime", "expected a stop time of 0 or more");
    return stop;
}

Block parseBlock(const json& value, const std::string& path, const std::string& baseDirectory) {
    if (!value.is_object()) throw ModelError(path, "expected a block object");
    rejectUnknownKeys(value, path, {"parameters", "inputs", "extraParameters"});
    if (!value.contains("parameters") || !value["parameters"].is_object())
        throw ModelError(path,
                         "missing \"parameters\" (an object of the dialog parameters by name)");
    const json& parameters = value["parameters"];
    std::map<std::string, Parameter> byName;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        std::string parameterPath = path + "/parameters/" + it.key();
        if (wenloxParameterPosition(it.key()) < 0)
            throw ModelError(parameterPath, "unknown parameter \"" + it.key() + "\"");
        byName[it.key()] = parseParameter(it.value(), parameterPath);
    }
    for (const std::string& name : wenloxParameterNames())
        if (!byName.count(name) && name != "BlockCounter" && name != "BlockIndex")
            throw ModelError(path + "/parameters", "missing parameter \"" + name + "\"");

    if (!value.contains("inputs") || !value["inputs"].is_array())
        throw ModelError(path, "missing \"inputs\" (a list of sources, one per input signal)");
    std::vector<Source> inputs;
    const json& sources = value["inputs"];
    for (size_t i = 0; i < sources.size(); ++i)
        inputs.push_back(
            parseSource(sources[i], path + "/inputs/" + std::to_string(i), baseDirectory));

    Block block = wenloxBlock(byName, std::move(inputs));
    if (value.contains("extraParameters")) {
        const json& extra = value["extraParameters"];
        if (!extra.is_array())
            throw ModelError(path + "/extraParameters", "expected a list of values");
        for (size_t i = 0; i < extra.size(); ++i)
            block.parameters.push_back(
                parseParameter(extra[i], path + "/extraParameters/" + std::to_string(i)));
    }
    return block;
}

Model parseRoot(const json& root, const std::string& baseDirectory) {
    if (!root.is_object())
        throw ModelError("", "expected a model object with \"stopTime\" and \"blocks\"");
    rejectUnknownKeys(root, "", {"stopTime", "blocks", "shared"});
    Model model;
    model.stopTime = parseStopTime(root);
    if (root.contains("shared")) {
        const json& shared = root["shared"];
        if (!shared.is_object())
            throw ModelError("/shared", "expected an object of arrays by name");
        for (auto it = shared.begin(); it != shared.end(); ++it)
            model.sharedArrays[it.key()] = parseArrayValue(it.value(), "/shared/" + it.key());
    }
    if (!root.contains("blocks") || !root["blocks"].is_array())
        throw ModelError("", "missing \"blocks\" (a list of blocks)");
    const json& blocks = root["blocks"];
    for (size_t i = 0; i < blocks.size(); ++i)
        model.blocks.push_back(
            parseBlock(blocks[i], "/blocks/" + std::to_string(i), baseDirectory));
    return model;
}

}  // namespace

ModelFileResult parseModel(const std::string& text, const std::string& fileName,
                           const std::string& baseDirectory) {
    ModelFileResult result;
    json root;
    try {
        root = json::parse(text, nullptr, true, true);
    } catch (const json::parse_error& error) {
        result.error =
            fileName + ":" + lineAndColumn(text, error.byte) + ": " + parseReason(error.what());
        return result;
    } catch (const json::exception& error) {
        // A number beyond a double's range is no syntax error and carries no position.
        std::string what = error.what();
        size_t prefixEnd = what.find("] ");
        result.error =
            fileName + ": " + (prefixEnd == std::string::npos ? what : what.substr(prefixEnd + 2));
        return result;
    }
    try {
        result.model = parseRoot(root, baseDirectory);
        result.ok = true;
    } catch (const ModelError& error) {
        result.error =
            fileName + ": " + (error.path.empty() ? "/" : error.path) + ": " + error.what();
    }
    return result;
}

ModelFileResult loadModelFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ModelFileResult result;
        result.error = path + ": cannot open the model file";
        return result;
    }
    std::ostringstream text;
    text << in.rdbuf();
    size_t slash = path.find_last_of("/\\");
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    return parseModel(text.str(), path, directory);
}

const char* modelFileHelp() {
    return R"(A model file is JSON: a stop time and a list of wenlox blocks.

  {
    "stopTime": 10,
    "blocks": [
      {"parameters": {"SamplePeriod": 0.1, "HostAddress": "127.0.0.1", "Port": 5000,
                      "MeshName": "cube", "ObjectName": "box",
                      "ObjectValues6": [0, 0, 0, 1, 1, 1], "ObjectValues3": [0, 0, 0],
                      "SimulationName": "demo", "ParentName": "", "StaticObject": 0},
       "inputs": [{"sine": {"amplitude": 2, "frequency": 1}}, {"constant": 0}, 0,
                  {"ramp": {"slope": 0.5}}, 0, 0, 1, 2, 3]}
    ]
  }

stopTime: seconds, or "inf" to run until Ctrl-C.
parameters: the block's dialog parameters by name. Numbers become double arrays
  (a list is a row, a list of lists a matrix), strings char arrays, booleans
  logical. Other arrays: {"class": "int32", "value": [1]}, {"real": 1, "imag": 2},
  {"sparse": [1, 0, 2]}, {"empty": "double"}. BlockCounter (shared by all blocks,
  0 at the start of each run) and BlockIndex (the block's own) are supplied by
  the runner; give them to override, {"shared": "name"} to share an array that
  "shared": {"name": value} at the top level defines.
inputs: one source per input signal; the input's width is their number.
  N or {"constant": N}, {"clock": {}},
  {"ramp": {"slope": 1, "start": 0, "initial": 0}},
  {"step": {"time": 1, "before": 0, "after": 1}},
  {"sine": {"amplitude": 1, "frequency": 1, "phase": 0, "bias": 0}}  (rad/s),
  {"table": {"time": [0, 1], "value": [5, 6]}} or {"table": {"csv": "file.csv"}}
  (time,value lines, relative to the model file); a table holds each value
  until the next sample.
)";
}

}  // namespace wenlox::host
