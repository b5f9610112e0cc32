#include "tools/common/platform/InputFile.h"

#include <fcntl.h>
#include <io.h>
#include <cerrno>

namespace wenlox::tools::platform {

int openForReading(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }

long readSome(int descriptor, void* buffer, std::size_t size) {
    // _read takes an unsigned count; the callers' chunks are far below its limit.
    return static_cast<long>(_read(descriptor, buffer, static_cast<unsigned>(size)));
}

bool interruptedBySignal() { return errno == EINTR; }

}  // namespace wenlox::tools::platform
