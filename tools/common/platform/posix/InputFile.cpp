#include "tools/common/platform/InputFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace wenlox::tools::platform {

int openForReading(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

long readSome(int descriptor, void* buffer, std::size_t size) {
    return static_cast<long>(read(descriptor, buffer, size));
}

bool interruptedBySignal() { return errno == EINTR; }

}  // namespace wenlox::tools::platform
