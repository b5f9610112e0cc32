// The tools' own errors: what was being done, on which input, and why it failed.
#ifndef WENLOX_TOOLS_COMMON_TOOLERROR_H
#define WENLOX_TOOLS_COMMON_TOOLERROR_H

#include <stdexcept>
#include <string>

namespace wenlox::tools {

class ToolError : public std::runtime_error {
public:
    // "cannot <operation> <input>: <reason>", e.g. cannot open recording rec.bin: No such
    // file or directory.
    ToolError(const std::string& operation, const std::string& input, const std::string& reason)
        : std::runtime_error("cannot " + operation + " " + input + ": " + reason) {}
};

// The C library's text for the last failure of a file operation.
std::string lastFileErrorText();

}  // namespace wenlox::tools

#endif
