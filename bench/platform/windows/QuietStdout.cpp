#include "bench/platform/QuietStdout.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace wenlox::bench {

QuietStdout::QuietStdout() : savedDescriptor_(::_dup(1)) {
    std::fflush(stdout);
    int sink = ::_open("NUL", _O_WRONLY);
    if (sink >= 0) {
        ::_dup2(sink, 1);
        ::_close(sink);
    }
}

QuietStdout::~QuietStdout() {
    // Text still buffered belongs to the quiet time.
    std::fflush(stdout);
    if (savedDescriptor_ >= 0) {
        ::_dup2(savedDescriptor_, 1);
        ::_close(savedDescriptor_);
    }
}

}  // namespace wenlox::bench
