// wenlox-recv: receives, decodes and prints the stream of a simulation.
#include <iostream>

#include "tools/common/CommandLine.h"
#include "tools/common/platform/StandardOutput.h"
#include "tools/recv/RecvCommand.h"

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
    return wenlox::tools::runRecv(options, *output, std::cerr, wenlox::tools::stopOnInterrupt());
}
