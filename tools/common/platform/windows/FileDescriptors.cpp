#include "tools/common/platform/FileDescriptors.h"

#include <fcntl.h>
#include <io.h>

namespace wenlox::tools::platform {

int duplicateDescriptor(int descriptor) { return _dup(descriptor); }

bool redirectDescriptor(int source, int target) { return _dup2(source, target) >= 0; }

int openNullDevice() { return _open("NUL", _O_WRONLY); }

void closeDescriptor(int descriptor) { _close(descriptor); }

std::FILE* writeStreamOn(int descriptor) { return _fdopen(descriptor, "w"); }

}  // namespace wenlox::tools::platform
