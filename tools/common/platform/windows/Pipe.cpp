#include "tools/common/platform/Pipe.h"

#include <fcntl.h>
#include <io.h>

namespace wenlox::tools::platform {

bool createPipe(int descriptors[2]) {
    // Binary, so that line ends pass as they are; not inherited by child processes.
    return _pipe(descriptors, 64 * 1024, _O_BINARY | _O_NOINHERIT) == 0;
}

bool writeAll(int descriptor, const char* bytes, std::size_t count) {
    while (count > 0) {
        int written = _write(descriptor, bytes, static_cast<unsigned>(count));
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace wenlox::tools::platform
