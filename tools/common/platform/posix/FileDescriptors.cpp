#include "tools/common/platform/FileDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace wenlox::tools::platform {

int duplicateDescriptor(int descriptor) { return dup(descriptor); }

bool redirectDescriptor(int source, int target) { return dup2(source, target) >= 0; }

int openNullDevice() { return open("/dev/null", O_WRONLY); }

void closeDescriptor(int descriptor) { close(descriptor); }

std::FILE* writeStreamOn(int descriptor) { return fdopen(descriptor, "w"); }

}  // namespace wenlox::tools::platform
