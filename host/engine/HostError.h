// The stand-in host's own errors: what it was doing, with which input, and why
// that failed. What happens inside a simulation (a block's error status, an
// exception from a callback) is the run's outcome, kept in RunResult.
#pragma once

#include <stdexcept>
#include <string>

namespace wenlox::host {

class HostError : public std::runtime_error {
public:
    // "cannot <operation> <input>: <reason>", e.g. cannot load MEX module m.mexa64: not found.
    HostError(const std::string& operation, const std::string& input, const std::string& reason)
        : std::runtime_error("cannot " + operation + " " + input + ": " + reason) {}
};

}  // namespace wenlox::host
