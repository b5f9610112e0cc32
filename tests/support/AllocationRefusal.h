// Makes one chosen allocation fail, to test what code does when memory runs
// out. Linking AllocationRefusal.cpp replaces the process's operator new and
// delete (every form, so that each allocation meets its own release), hence a
// suite that uses it runs as an executable of its own. The replacement needs
// a shared C++ runtime: a Windows DLL or a static runtime keeps its own
// operator new, so such suites are native only.
#ifndef WENLOX_TESTS_SUPPORT_ALLOCATIONREFUSAL_H
#define WENLOX_TESTS_SUPPORT_ALLOCATIONREFUSAL_H

#include <stddef.h>

#include <thread>

namespace wenlox::test {

// The next allocation of exactly `size` bytes made by `thread` fails: the
// throwing forms throw std::bad_alloc, the nothrow forms return null. Only one
// refusal is armed at a time; arming again replaces it.
void refuseNextAllocation(size_t size, std::thread::id thread = std::this_thread::get_id());

// Disarms a refusal that has not been used.
void cancelRefusal();

// Whether a refusal is armed and not yet used.
bool refusalArmed();

}  // namespace wenlox::test

#endif
