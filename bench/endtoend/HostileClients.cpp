#include "HostileClients.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "bench/platform/LoopbackSocket.h"
#include "tests/support/platform/DescriptorLimit.h"

namespace wenlox::bench {

namespace {

// A request line and part of a header, never the blank line that ends it.
const char kHalfRequest[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
// Standard streams, the listening-free rest of the program and some slack.
const int64_t kKeptByAttacker = 64;
// A bound on the attack's life should the bench itself be ended.
const std::chrono::minutes kHoldLimit(5);

// The count an attacker printed once it held its connections; -1 before.
int64_t reportedCount(const std::string& reportPath) {
    std::ifstream report(reportPath);
    std::string line;
    if (!std::getline(report, line) || report.eof()) return -1;  // no whole line yet
    try {
        return std::stoll(line);
    } catch (const std::exception&) {
        return -1;
    }
}

std::string firstLineOf(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

}  // namespace

AttackPlan planAttack(int64_t wanted, int64_t descriptorsPerProcess, int maxProcesses) {
    AttackPlan plan;
    const int64_t room = descriptorsPerProcess - kKeptByAttacker;
    if (wanted <= 0 || room <= 0 || maxProcesses <= 0) return plan;
    const int64_t needed = (wanted + room - 1) / room;
    plan.processes = static_cast<int>(std::min<int64_t>(needed, maxProcesses));
    plan.connections = std::min(wanted, room * plan.processes);
    return plan;
}

int runHostileClients(int port, int64_t count) {
    test::raiseDescriptorLimit(static_cast<std::size_t>(count + kKeptByAttacker));
    std::vector<LoopbackSocket> held;
    held.reserve(static_cast<std::size_t>(count));
    try {
        while (static_cast<int64_t>(held.size()) < count) {
            LoopbackSocket client = LoopbackSocket::connectTo(port);
            if (!client.sendAll(kHalfRequest, sizeof kHalfRequest - 1)) break;
            held.push_back(std::move(client));
        }
    } catch (const std::exception& error) {
        std::cerr << "after " << held.size() << " connections: " << error.what() << '\n';
    }
    std::cout << held.size() << std::endl;
    std::this_thread::sleep_for(kHoldLimit);
    return 0;
}

HostileAttack::HostileAttack(const std::string& workDirectory, int viewPort,
                             const AttackPlan& plan) {
    static int attacks = 0;
    ++attacks;
    for (int i = 0; i < plan.processes; ++i) {
        const std::string name =
            workDirectory + "/hostile-" + std::to_string(attacks) + "-" + std::to_string(i);
        Attacker attacker{nullptr, name + ".out", name + ".err"};
        // Left to the scheduler: the connections are all open before the
        // simulation starts, and holding them costs no CPU.
        attacker.process = std::make_unique<ChildProcess>(
            std::vector<std::string>{executablePath(), "--hostile-view", std::to_string(viewPort),
                                     "--count", std::to_string(plan.shareOf(i))},
            attacker.reportPath, attacker.errorPath);
        attackers_.push_back(std::move(attacker));
    }
}

HostileAttack::~HostileAttack() {
    for (Attacker& attacker : attackers_) attacker.process->interrupt(10000);
}

int64_t HostileAttack::waitUntilHeld(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int64_t held = 0;
    for (Attacker& attacker : attackers_) {
        int64_t count = reportedCount(attacker.reportPath);
        while (count < 0 && attacker.process->running() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            count = reportedCount(attacker.reportPath);
        }
        if (count < 0) {
            if (problem_.empty())
                problem_ =
                    "an attacker did not report its connections (see " + attacker.errorPath + ")";
            continue;
        }
        held += count;
        const std::string error = firstLineOf(attacker.errorPath);
        if (!error.empty() && shortfall_.empty()) shortfall_ = error;
    }
    return held;
}

}  // namespace wenlox::bench
