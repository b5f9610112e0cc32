// wenlox-recv: receives, decodes and prints the stream of a simulation.
#include <csignal>
#include <iostream>

#include "tools/recv/RecvCommand.h"
#include "tools/common/platform/StandardOutput.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

}  // namespace

int main(int argc, char** argv) {
    wenlox::tools::RecvOptions options;
    if (std::optional<int> exitStatus =
            wenlox::tools::parseRecvCommandLine(argc, argv, options, std::cout, std::cerr)) {
        return *exitStatus;
    }
    std::unique_ptr<std::ostream> output = wenlox::tools::takeStandardOutput(options.quiet);
    if (!output) {
        std::cerr << "wenlox-recv: cannot set standard output apart from the transport's lines\n";
        return 1;
    }
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    return wenlox::tools::runRecv(options, *output, std::cerr, [] { return interrupted != 0; });
}
