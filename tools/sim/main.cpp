// wenlox-sim MODEL.json [--stop-time T] [--realtime[=FACTOR]] [--runs N] [--host ADDR] [--port N]
// [--check] [--module PATH]
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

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

// Where the block connects: "Connecting to HOST:PORT..." starts its line (the transport's
// own line may follow on it before the block's " failed").
std::optional<std::string> connectAddress(const std::string& line) {
    static const std::string kStart = "Connecting to ";
    if (line.compare(0, kStart.size(), kStart) != 0) return std::nullopt;
    const std::size_t dots = line.find("...", kStart.size());
    if (dots == std::string::npos) return std::nullopt;
    return line.substr(kStart.size(), dots - kStart.size());
}

// The block's warning after a connect that failed.
bool isFailedConnect(const std::string& line) {
    return line == "Warning: Connection to visualization computer failed.\n";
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
    std::atomic<long> failedSends{0}, failedConnects{0};
    std::mutex connectMutex;
    std::string lastConnect;
    wenlox::tools::OutputTap tap([&](const std::string& line) {
        if (isFailedSend(line)) ++failedSends;
        if (std::optional<std::string> address = connectAddress(line)) {
            std::lock_guard<std::mutex> guard(connectMutex);
            lastConnect = *address;
        }
        if (isFailedConnect(line)) ++failedConnects;
    });
    wenlox::tools::sim::SendWatch sends;
    sends.failedSends = [&failedSends] { return failedSends.load(); };
    sends.catchUp = [&tap] { tap.catchUp(); };
    sends.failedConnects = [&failedConnects] { return failedConnects.load(); };
    sends.lastFailedConnect = [&] {
        std::lock_guard<std::mutex> guard(connectMutex);
        return lastConnect;
    };
    return wenlox::tools::sim::simMain(argc, argv, std::cout, std::cerr,
                                       tap.active() ? &sends : nullptr);
}
