// Reading parameter values and input sources from a model file's JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "host/engine/Model.h"

namespace wenlox::tools::sim {

using host::ArrayValue;
using host::Parameter;
using host::Source;

// A fault in a model file at a JSON path ("/blocks/0/inputs/3"). The reader's
// own: parseModel turns it into the ToolError that names the file.
class ModelError : public std::runtime_error {
public:
    ModelError(const std::string& path, const std::string& message)
        : std::runtime_error(message), path_(path) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The bounds of a CSV table: a larger file, or a longer line, is refused.
constexpr std::uintmax_t kMaxTableBytes = 16 * 1024 * 1024;
constexpr size_t kMaxTableLineBytes = 4096;

// The texts that stand for numbers wherever a model file takes one: "inf",
// "Inf", "infinity", the same with "-", and "nan", "NaN". Nothing for others.
std::optional<double> namedNumber(const std::string& text);

// Throws at the first field of `object` not among `known`; `what` names the
// object in the message ("a ramp"), or is empty.
void rejectUnknownKeys(const nlohmann::json& object, const std::string& path,
                       std::initializer_list<const char*> known, const std::string& what = "");

double numberAt(const nlohmann::json& value, const std::string& path);
ArrayValue parseArrayValue(const nlohmann::json& value, const std::string& path);
Parameter parseParameter(const nlohmann::json& value, const std::string& path);
Source parseSource(const nlohmann::json& value, const std::string& path,
                   const std::string& baseDirectory);

}  // namespace wenlox::tools::sim
