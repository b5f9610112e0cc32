#include "tools/common/platform/Pipe.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace wenlox::tools::platform {

bool createPipe(int descriptors[2]) {
    if (pipe(descriptors) != 0) return false;
    // Programs the tool starts need neither end.
    fcntl(descriptors[0], F_SETFD, FD_CLOEXEC);
    fcntl(descriptors[1], F_SETFD, FD_CLOEXEC);
    return true;
}

bool writeAll(int descriptor, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t written = write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace wenlox::tools::platform
