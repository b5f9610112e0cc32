#include "tests/robustness/platform/AttackLimits.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace wenlox::test {

std::size_t raiseDescriptorLimit(std::size_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted
                              ? static_cast<rlim_t>(wanted)
                              : limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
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
