// Ctrl-C and its kin (SIGINT and SIGTERM; under Windows Ctrl-C and Ctrl-Break) only ask the
// tool to stop: they set a flag that its loops look at.
//
// On POSIX the handler is installed without SA_RESTART, and a signal that lands on another
// thread is passed on to the main one, so that a main thread blocked in open or read (a
// FIFO with no writer) returns with EINTR and sees the flag at once.
#ifndef WENLOX_TOOLS_COMMON_PLATFORM_INTERRUPTS_H
#define WENLOX_TOOLS_COMMON_PLATFORM_INTERRUPTS_H

#include <csignal>

namespace wenlox::tools::platform {

// Call from the main thread, before any other thread starts. `flag` becomes 1 at the
// first request.
void catchInterrupts(volatile std::sig_atomic_t* flag);

}  // namespace wenlox::tools::platform

#endif
