// Thousands of HTTP clients that each send half a request to the live view
// and then wait, held by child processes of this program (--hostile-view):
// one process could not hold them all beside what it needs itself where the
// descriptor limit is about the size of the attack and cannot be raised.
#ifndef WENLOX_BENCH_ENDTOEND_HOSTILECLIENTS_H
#define WENLOX_BENCH_ENDTOEND_HOSTILECLIENTS_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/platform/ChildProcess.h"

namespace wenlox::bench {

// How an attack of `wanted` connections is shared among child processes.
struct AttackPlan {
    int processes = 0;
    int64_t connections = 0;  // of all of them together
    // The connections process i opens: shares that differ by one at most.
    int64_t shareOf(int process) const {
        return connections / processes + (process < connections % processes ? 1 : 0);
    }
};

// Each process may hold `descriptorsPerProcess`, of which it keeps a few for
// itself; at most `maxProcesses` take part. The plan falls short of `wanted`
// only where even that many processes cannot hold it.
AttackPlan planAttack(int64_t wanted, int64_t descriptorsPerProcess, int maxProcesses);

// The child's side: opens `count` connections to 127.0.0.1:port, sends each
// half a request, prints how many it holds, and holds them until it is ended
// (or, at the latest, for a few minutes).
int runHostileClients(int port, int64_t count);

class HostileAttack {
public:
    // Starts the plan's processes against 127.0.0.1:viewPort.
    HostileAttack(const std::string& workDirectory, int viewPort, const AttackPlan& plan);
    // Ends every process that still holds its connections.
    ~HostileAttack();
    HostileAttack(const HostileAttack&) = delete;
    HostileAttack& operator=(const HostileAttack&) = delete;

    // Waits until every process holds what it could open, up to `limit`; the
    // connections held. problem() says why an attacker did not report at all,
    // shortfall() why one could open fewer than its share.
    int64_t waitUntilHeld(std::chrono::milliseconds limit);
    const std::string& problem() const { return problem_; }
    const std::string& shortfall() const { return shortfall_; }

private:
    struct Attacker {
        std::unique_ptr<ChildProcess> process;
        std::string reportPath;
        std::string errorPath;
    };
    std::vector<Attacker> attackers_;
    std::string problem_;
    std::string shortfall_;
};

}  // namespace wenlox::bench

#endif
