// The socket floors, measured in the same run as what is held against them.
#ifndef WENLOX_BENCH_ENDTOEND_FLOORS_H
#define WENLOX_BENCH_ENDTOEND_FLOORS_H

#include <cstdint>
#include <string>

#include "Streams.h"

namespace wenlox::bench {

struct SendFloor {
    bool ok = false;
    double recordsPerSecond = 0.0;  // at the receiver
    double nanosecondsPerSend = 0.0;
};

// A plain loop of `count` 40-byte sends into a receiver that drains with large reads.
SendFloor measureSendFloor(int64_t count, bool noDelay);
// The same loop run by a child process (this program with --floor-sender), as
// the block runs in a process of its own: a sender on a thread beside its
// receiver is woken and placed differently by the scheduler.
SendFloor measureSendFloorInChild(const std::string& workDirectory, int64_t count, bool noDelay);
// The child's side: sends, then prints the nanoseconds per send.
int runFloorSender(int port, int64_t count, bool noDelay);

struct ReceiveFloor {
    bool ok = false;
    double recordsPerSecond = 0.0;
};

// A plain recv() loop of 64 KiB reads draining the fastest sender.
ReceiveFloor measureReceiveFloor(int64_t records);

}  // namespace wenlox::bench

#endif
