#include "tests/support/AllocationRefusal.h"

#include <stdlib.h>

#include <atomic>
#include <new>
#include <thread>

namespace wenlox::test {

namespace {

std::atomic<bool> armed{false};
std::atomic<size_t> refusedSize{0};
std::atomic<std::thread::id> refusingThread{std::thread::id()};

// Only the arming thread's allocation of the size counts, once.
bool refuse(size_t size) {
    if (!armed.load() || size != refusedSize.load()) return false;
    if (std::this_thread::get_id() != refusingThread.load()) return false;
    return armed.exchange(false);
}

void* allocate(size_t size) { return malloc(size == 0 ? 1 : size); }

void* allocateOrThrow(size_t size) {
    if (refuse(size)) throw std::bad_alloc();
    void* memory = allocate(size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void* allocateOrNull(size_t size) noexcept {
    if (refuse(size)) return nullptr;
    return allocate(size);
}

}  // namespace

void refuseNextAllocation(size_t size, std::thread::id thread) {
    armed = false;
    refusedSize = size;
    refusingThread = thread;
    armed = true;
}

void cancelRefusal() { armed = false; }

bool refusalArmed() { return armed.load(); }

}  // namespace wenlox::test

using wenlox::test::allocateOrNull;
using wenlox::test::allocateOrThrow;

void* operator new(size_t size) { return allocateOrThrow(size); }
void* operator new[](size_t size) { return allocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, size_t) noexcept { free(memory); }
void operator delete[](void* memory, size_t) noexcept { free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { free(memory); }
