#include "bench/platform/CpuPlacement.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace wenlox::bench {

namespace {

Placement current;

const int kMaskBits = static_cast<int>(sizeof(DWORD_PTR) * 8);

DWORD_PTR maskOf(const std::vector<int>& cpus) {
    DWORD_PTR mask = 0;
    for (int cpu : cpus)
        if (cpu >= 0 && cpu < kMaskBits) mask |= static_cast<DWORD_PTR>(1) << cpu;
    return mask;
}

std::vector<int> cpusOf(DWORD_PTR mask) {
    std::vector<int> cpus;
    for (int cpu = 0; cpu < kMaskBits; ++cpu)
        if ((mask >> cpu) & 1) cpus.push_back(cpu);
    return cpus;
}

}  // namespace

std::vector<int> allowedCpus() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return {};
    return cpusOf(process);
}

void setPlacement(const Placement& placement) { current = placement; }

const Placement& placement() { return current; }

PinnedThread::PinnedThread(int cpu) {
    if (cpu < 0 || cpu >= kMaskBits) return;
    DWORD_PTR before = SetThreadAffinityMask(GetCurrentThread(), maskOf({cpu}));
    if (before == 0) return;
    previous_ = cpusOf(before);
    pinned_ = true;
}

PinnedThread::~PinnedThread() {
    if (pinned_) SetThreadAffinityMask(GetCurrentThread(), maskOf(previous_));
}

// Windows has no fork: ChildProcess starts the child suspended and places it
// before it runs, so this has nothing to do here.
void pinProcessTo(int) {}

}  // namespace wenlox::bench
