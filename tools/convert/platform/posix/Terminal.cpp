#include "tools/convert/platform/Terminal.h"

#include <unistd.h>

namespace wenlox::tools::platform {

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace wenlox::tools::platform
