#include "tests/robustness/platform/AttackLimits.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace wenlox::test {

std::optional<std::size_t> lowerDescriptorLimit(std::size_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = static_cast<rlim_t>(wanted);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
    return static_cast<std::size_t>(before);
}

std::optional<double> processorSeconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::optional<int64_t> residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word != "VmRSS:") continue;
        int64_t kilobytes = 0;
        if (status >> kilobytes) return kilobytes * 1024;
        break;
    }
    return std::nullopt;
}

}  // namespace wenlox::test
