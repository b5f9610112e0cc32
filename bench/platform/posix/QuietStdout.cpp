#include "bench/platform/QuietStdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace wenlox::bench {

QuietStdout::QuietStdout() : savedDescriptor_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    int sink = ::open("/dev/null", O_WRONLY);
    if (sink >= 0) {
        ::dup2(sink, STDOUT_FILENO);
        ::close(sink);
    }
}

QuietStdout::~QuietStdout() {
    // Text still buffered belongs to the quiet time.
    std::fflush(stdout);
    if (savedDescriptor_ >= 0) {
        ::dup2(savedDescriptor_, STDOUT_FILENO);
        ::close(savedDescriptor_);
    }
}

}  // namespace wenlox::bench
