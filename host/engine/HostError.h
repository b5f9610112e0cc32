// The stand-in host's own errors: what it was doing, with which input, and why
// that failed. What happens inside a simulation (a block's error status, an
// exception from a callback) is the run's outcome, kept in RunResult.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace wenlox::host {

class HostError : public std::runtime_error {
public:
    // "cannot <operation> <input>: <reason>", e.g. cannot load MEX module m.mexa64: not found.
    HostError(const std::string& operation, const std::string& input, const std::string& reason)
        : std::runtime_error("cannot " + operation + " " + input + ": " + reason),
          operation_(operation),
          input_(input),
          reason_(reason) {}

    const std::string& operation() const { return operation_; }
    const std::string& input() const { return input_; }
    const std::string& reason() const { return reason_; }

private:
    std::string operation_, input_, reason_;
};

// A HostError on its way out of the host library. In the 32-bit Windows build
// each module links its own unwinder, so an exception cannot leave the DLL
// that threw it: the library's entry points catch their HostError, hand it
// over as a CarriedError, and inline wrappers (Engine.h) throw it again on the
// caller's side.
class CarriedError {
public:
    void keep(const HostError& error) { error_ = error; }
    void throwIfKept() const {
        if (error_) throw *error_;
    }

private:
    std::optional<HostError> error_;
};

}  // namespace wenlox::host
