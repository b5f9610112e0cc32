#include "tests/robustness/platform/AttackLimits.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace wenlox::test {

std::size_t raiseDescriptorLimit(std::size_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    const rlim_t target = static_cast<rlim_t>(wanted);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
        // Beyond the hard limit only with CAP_SYS_RESOURCE (root on CI); without
        // it the call fails and the hard limit is as far as the limit goes.
        const bool hardTooLow = limit.rlim_max != RLIM_INFINITY && limit.rlim_max < target;
        rlimit both{target, target};
        if (hardTooLow && setrlimit(RLIMIT_NOFILE, &both) == 0) return wanted;
        rlimit raised = limit;
        raised.rlim_cur = hardTooLow ? limit.rlim_max : target;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(limit.rlim_cur);
}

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
