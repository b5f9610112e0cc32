#include "tools/sim/ModelFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/common/ToolError.h"
#include "tools/sim/ModelValues.h"
#include "tools/sim/WenloxBlock.h"

namespace wenlox::tools::sim {

using host::Model;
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
    std::optional<double> stop;
    if (value.is_number()) stop = value.get<double>();
    if (value.is_string()) stop = namedNumber(value.get<std::string>());
    if (!stop) {
        std::string shown = value.is_string() ? ", not \"" + value.get<std::string>() + "\"" : "";
        throw ModelError("/stopTime", "expected a number or \"inf\"" + shown);
    }
    if (!(*stop >= 0)) throw ModelError("/stopTime", "expected a stop time of 0 or more");
    return *stop;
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

Model parseModel(const std::string& text, const std::string& fileName,
                 const std::string& baseDirectory) {
    json root;
    try {
        root = json::parse(text, nullptr, true, true);
    } catch (const json::parse_error& error) {
        throw ToolError("read model", fileName + ":" + lineAndColumn(text, error.byte),
                        parseReason(error.what()));
    } catch (const json::exception& error) {
        // A number beyond a double's range is no syntax error and carries no position.
        std::string what = error.what();
        size_t prefixEnd = what.find("] ");
        throw ToolError("read model", fileName,
                        prefixEnd == std::string::npos ? what : what.substr(prefixEnd + 2));
    }
    try {
        return parseRoot(root, baseDirectory);
    } catch (const ModelError& error) {
        throw ToolError("read model", fileName,
                        (error.path().empty() ? "/" : error.path()) + ": " + error.what());
    }
}

Model loadModelFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ToolError("open model file", path,
                        errno != 0 ? std::strerror(errno) : "unknown error");
    std::ostringstream text;
    text << in.rdbuf();
    size_t slash = path.find_last_of("/\\");
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    return parseModel(text.str(), path, directory);
}

}  // namespace wenlox::tools::sim
