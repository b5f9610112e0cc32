// Ctrl-C and its kin (SIGINT and SIGTERM; under Windows Ctrl-C and Ctrl-Break) only ask the
// tool to stop: they set a flag that its loops look at.
//
// On POSIX the handler is installed without SA_RESTART, and a signal that lands on another
// thread is passed on to the main one, so that a main thread blocked in open or read (a
// FIFO with no writer) returns with EINTR and sees the flag at once.
//
// A call that an interrupted system call does not end (a send to a receiver that stopped
// reading, a connect to a listener whose backlog is full: the transport retries those, as
// the block inside MATLAB must) is ended from outside by a thread that waits for stop
// notices (see StopWatchdog.h): every stop request posts one.
#ifndef WENLOX_TOOLS_COMMON_PLATFORM_INTERRUPTS_H
#define WENLOX_TOOLS_COMMON_PLATFORM_INTERRUPTS_H

#include <csignal>

namespace wenlox::tools::platform {

// Call from the main thread, before any other thread starts. `flag` becomes 1 at the
// first request.
void catchInterrupts(volatile std::sig_atomic_t* flag);

// Posts a stop notice: the handler that catchInterrupts installs does so at each request,
// a tool with a handler of its own calls this from there, and the waiter's owner posts one
// to let the waiter go. Async-signal-safe.
void postStopNotice();

// Blocks until a notice was posted that no earlier wait took, and takes it.
void waitForStopNotice();

}  // namespace wenlox::tools::platform

#endif
