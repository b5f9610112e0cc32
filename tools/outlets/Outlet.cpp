#include "Outlet.h"

#include <chrono>
#include <thread>

namespace wenlox::tools {

void waitForStop(const std::function<bool()>& stopRequested) {
    while (!stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace wenlox::tools
