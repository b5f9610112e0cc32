#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <csignal>

#include "tools/common/platform/Interrupts.h"

namespace wenlox::tools {

namespace {

volatile std::sig_atomic_t interrupted = 0;

}  // namespace

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv, std::ostream& out,
                                    std::ostream& err) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int status = app.exit(error, out, err);
        return status == 0 ? 0 : 1;
    }
    return std::nullopt;
}

std::function<bool()> stopOnInterrupt() {
    platform::catchInterrupts(&interrupted);
    return [] { return interrupted != 0; };
}

}  // namespace wenlox::tools
