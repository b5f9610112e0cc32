#include "bench/platform/CpuPlacement.h"

#include <pthread.h>
#include <sched.h>

namespace wenlox::bench {

namespace {

Placement current;

cpu_set_t setOf(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    return set;
}

std::vector<int> cpusOf(const cpu_set_t& set) {
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

}  // namespace

std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
    return cpusOf(set);
}

void setPlacement(const Placement& placement) { current = placement; }

const Placement& placement() { return current; }

PinnedThread::PinnedThread(int cpu) {
    if (cpu < 0) return;
    cpu_set_t before;
    CPU_ZERO(&before);
    if (pthread_getaffinity_np(pthread_self(), sizeof before, &before) != 0) return;
    previous_ = cpusOf(before);
    cpu_set_t only = setOf({cpu});
    pinned_ = pthread_setaffinity_np(pthread_self(), sizeof only, &only) == 0;
}

PinnedThread::~PinnedThread() {
    if (!pinned_) return;
    cpu_set_t before = setOf(previous_);
    pthread_setaffinity_np(pthread_self(), sizeof before, &before);
}

void pinProcessTo(int cpu) {
    if (cpu < 0) return;
    cpu_set_t only = setOf({cpu});
    sched_setaffinity(0, sizeof only, &only);
}

}  // namespace wenlox::bench
