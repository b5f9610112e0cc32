// wenlox-play: sends a recording to a receiver.
#include <csignal>
#include <iostream>

#include "tools/play/Player.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

}  // namespace

int main(int argc, char** argv) {
    wenlox::tools::PlayOptions options;
    if (std::optional<int> exitStatus =
            wenlox::tools::parsePlayCommandLine(argc, argv, options, std::cout, std::cerr)) {
        return *exitStatus;
    }
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    return wenlox::tools::runPlay(options, std::cout, std::cerr, [] { return interrupted != 0; });
}
