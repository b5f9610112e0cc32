#include "tests/support/platform/DescriptorLimit.h"

#include <sys/resource.h>

namespace wenlox::test {

std::size_t raiseDescriptorLimit(std::size_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    const rlim_t target = static_cast<rlim_t>(wanted);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
        // Beyond the hard limit only with CAP_SYS_RESOURCE (root on CI); without it the
        // call fails and the hard limit is as far as the limit goes.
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

}  // namespace wenlox::test
