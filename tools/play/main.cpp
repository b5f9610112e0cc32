// wenlox-play: sends a recording to a receiver.
#include <iostream>

#include "tools/common/CommandLine.h"
#include "tools/play/Player.h"

int main(int argc, char** argv) {
    wenlox::tools::PlayOptions options;
    if (std::optional<int> exitStatus =
            wenlox::tools::parsePlayCommandLine(argc, argv, options, std::cout, std::cerr)) {
        return *exitStatus;
    }
    return wenlox::tools::runPlay(options, std::cout, std::cerr, wenlox::tools::stopOnInterrupt());
}
