#include "tools/convert/platform/Terminal.h"

#include <io.h>

#include <cstdio>

namespace wenlox::tools::platform {

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace wenlox::tools::platform
