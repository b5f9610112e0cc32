// wenlox-sim MODEL.json [--stop-time T] [--realtime[=FACTOR]] [--runs N] [--host ADDR] [--port N]
// [--check] [--module PATH]
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "host/engine/Engine.h"
#include "tools/common/OutputTap.h"
#include "tools/common/platform/Interrupts.h"
#include "tools/sim/SimCommand.h"

namespace {

volatile std::sig_atomic_t interruptions = 0;

// The first Ctrl-C (or SIGTERM, or Ctrl-Break) lets the run end cleanly; the second ends
// the process.
extern "C" void onInterrupt(int signalNumber) {
    interruptions = interruptions + 1;
    if (interruptions >= 2) std::_Exit(wenlox::tools::sim::kInterrupted);
    // Some platforms reset the handler when it runs.
    std::signal(signalNumber, onInterrupt);
    wenlox::host::requestInterrupt();
    // Wakes the stop watchdog, for a block blocked where the request cannot reach it.
    wenlox::tools::platform::postStopNotice();
}

// The transport reports a send that failed with this line on standard output.
bool isFailedSend(const std::string& line) {
    static const char kFailedSend[] = "error in sending data (";
    return line.compare(0, sizeof kFailedSend - 1, kFailedSend) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
#ifdef SIGBREAK
    std::signal(SIGBREAK, onInterrupt);
#endif
    // The block's sends are counted from the transport's lines, which still reach
    // standard output as they are, among the block's own.
    std::atomic<long> failedSends{0};
    wenlox::tools::OutputTap tap([&failedSends](const std::string& line) {
        if (isFailedSend(line)) ++failedSends;
    });
    wenlox::tools::sim::SendWatch sends;
    sends.failedSends = [&failedSends] { return failedSends.load(); };
    sends.catchUp = [&tap] { tap.catchUp(); };
    return wenlox::tools::sim::simMain(argc, argv, std::cout, std::cerr,
                                       tap.active() ? &sends : nullptr);
}
