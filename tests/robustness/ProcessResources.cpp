#include "ProcessResources.h"
#include "tests/support/platform/BuildTarget.h"

#include <stddef.h>

#include <filesystem>
#include <system_error>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WENLOX_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define WENLOX_UNDER_ASAN 1
#endif

#if defined(WENLOX_UNDER_ASAN)
// The sanitizer's allocator replaces malloc; it reports its own figures.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace robustness {

std::optional<int64_t> heapBytesInUse() {
#if defined(WENLOX_UNDER_ASAN)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    return static_cast<int64_t>(mallinfo2().uordblks);
#else
    return std::nullopt;
#endif
}

std::optional<int64_t> openDescriptors() {
    // Wine maps /proc/self/fd to the table of its own Linux process, which its
    // cache of server descriptors grows and shrinks on its own.
    if (wenlox::test::kWindowsBuild) return std::nullopt;
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc/self/fd", error);
    if (error) return std::nullopt;
    int64_t count = 0;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) return std::nullopt;
        ++count;
    }
    return count;
}

}  // namespace robustness
