#include "SocketLayer.h"

namespace winsock {

int waitUntilReady(SOCKET s, WaitCondition condition, int timeoutMs) {
    fd_set watched;
    FD_ZERO(&watched);
    FD_SET(s, &watched);
    // A failed non-blocking connect shows in the exception set only.
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    timeval limit;
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    int ready = select(0, condition == kReadable ? &watched : 0,
                       condition == kWritable ? &watched : 0, &failed, timeoutMs < 0 ? 0 : &limit);
    if (ready == SOCKET_ERROR) return SOCKET_ERROR;
    return ready > 0 ? 1 : 0;
}

}  // namespace winsock
