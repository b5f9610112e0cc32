// Reading parameter values and input sources from a model file's JSON.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "host/engine/Model.h"

namespace wenlox::host {

// A fault in a model file at a JSON path ("/blocks/0/inputs/3").
class ModelError : public std::runtime_error {
public:
    ModelError(const std::string& path, const std::string& message)
        : std::runtime_error(message), path(path) {}
    std::string path;
};

// Throws at the first field of `object` not among `known`; `what` names the
// object in the message ("a ramp"), or is empty.
void rejectUnknownKeys(const nlohmann::json& object, const std::string& path,
                       std::initializer_list<const char*> known, const std::string& what = "");

double numberAt(const nlohmann::json& value, const std::string& path);
ArrayValue parseArrayValue(const nlohmann::json& value, const std::string& path);
Parameter parseParameter(const nlohmann::json& value, const std::string& path);
Source parseSource(const nlohmann::json& value, const std::string& path,
                   const std::string& baseDirectory);

}  // namespace wenlox::host
