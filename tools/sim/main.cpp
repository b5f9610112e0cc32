// wenlox-sim MODEL.json [--stop-time T] [--realtime[=FACTOR]] [--runs N] [--check] [--module PATH]
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "host/engine/Engine.h"
#include "tools/sim/SimCommand.h"

namespace {

volatile std::sig_atomic_t interruptions = 0;

// The first Ctrl-C lets the run end cleanly; the second ends the process.
extern "C" void onInterrupt(int) {
    interruptions = interruptions + 1;
    if (interruptions >= 2) std::_Exit(wenlox::tools::sim::kInterrupted);
    // Some platforms reset the handler when it runs.
    std::signal(SIGINT, onInterrupt);
    wenlox::host::requestInterrupt();
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, onInterrupt);
    return wenlox::tools::sim::simMain(argc, argv, std::cout, std::cerr);
}
