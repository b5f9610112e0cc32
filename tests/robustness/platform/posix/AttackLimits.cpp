#include "tests/robustness/platform/AttackLimits.h"

#include <fstream>
#include <string>

namespace wenlox::test {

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
