// Waiting for a socket without spinning, on either side of the seam.
#ifndef WENLOX_NET_PLATFORM_SOCKETWAIT_H
#define WENLOX_NET_PLATFORM_SOCKETWAIT_H

namespace winsock {

enum WaitCondition { kReadable, kWritable };

// Waits up to timeoutMs (negative: without limit) until `s` is readable (data,
// an orderly close, an error, or a client waiting on a listening socket) or
// writable. 1 when ready, 0 on timeout, SOCKET_ERROR with the code in
// WSAGetLastError otherwise.
int waitUntilReady(SOCKET s, WaitCondition condition, int timeoutMs);

}  // namespace winsock

#endif
