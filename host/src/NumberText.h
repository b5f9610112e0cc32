// How the host's messages show a double: every digit that tells it apart.
#pragma once

#include <string>

namespace wenlox::host {

std::string exactNumberText(double value);

}  // namespace wenlox::host
