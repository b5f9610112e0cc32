// Where the two ends of a loopback stream run. On loopback a send's cost
// depends on where the receiver runs: on the sender's own CPU a send costs
// about 1 us, because the receiver drains in batches once the sender yields;
// on another CPU every send wakes it there, about 4 to 5 us on this kind of
// machine. Left to the scheduler, a run flips between the two, so the block
// and its floor would be measured in different worlds. Pinned to two CPUs,
// both always meet the same one.
#ifndef WENLOX_BENCH_PLATFORM_CPUPLACEMENT_H
#define WENLOX_BENCH_PLATFORM_CPUPLACEMENT_H

#include <vector>

namespace wenlox::bench {

struct Placement {
    int receiverCpu = -1;  // -1: wherever the scheduler likes
    int senderCpu = -1;
};

// The CPUs this process may run on.
std::vector<int> allowedCpus();

void setPlacement(const Placement& placement);
const Placement& placement();

// Keeps the calling thread on one CPU while it lives (nothing for -1), then
// gives it back the CPUs it had.
class PinnedThread {
public:
    explicit PinnedThread(int cpu);
    ~PinnedThread();
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;

private:
    bool pinned_ = false;
    std::vector<int> previous_;
};

// For a child process between fork and exec.
void pinProcessTo(int cpu);

}  // namespace wenlox::bench

#endif
