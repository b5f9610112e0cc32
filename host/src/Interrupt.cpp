#include <atomic>

#include "host/engine/Engine.h"

namespace wenlox::host {

namespace {
// Set from a signal handler, so it must be lock-free.
std::atomic<bool> interruptFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");
}  // namespace

void requestInterrupt() { interruptFlag.store(true, std::memory_order_relaxed); }
void clearInterrupt() { interruptFlag.store(false, std::memory_order_relaxed); }
bool interruptRequested() { return interruptFlag.load(std::memory_order_relaxed); }

}  // namespace wenlox::host
