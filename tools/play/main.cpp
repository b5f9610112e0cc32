// wenlox-play: sends a recording to a receiver.
#include <csignal>
#include <iostream>

#include "Player.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

}  // namespace

int main(int argc, char** argv) {
    PlayOptions options;
    if (std::optional<int> exitStatus =
            parsePlayCommandLine(argc, argv, options, std::cout, std::cerr)) {
        return *exitStatus;
    }
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    return runPlay(options, std::cout, std::cerr, [] { return interrupted != 0; });
}
