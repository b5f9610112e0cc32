// The system calls that the POSIX layer makes on descriptors, gathered in one
// table. The real calls sit under the layer; a test may put a scripted kernel
// there instead, so that the whole layer above it (error codes, reset
// latching, blocking modes) runs exactly as it does over real sockets while
// the peer's every move is chosen by the test.
#ifndef WENLOX_NET_PLATFORM_POSIX_KERNELCALLS_H
#define WENLOX_NET_PLATFORM_POSIX_KERNELCALLS_H

#include <poll.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace winsock {

// Each entry has the meaning, results and errno of the system call it names.
// fcntl takes F_GETFL or F_SETFL with an int; ioctl takes FIONREAD.
struct KernelCalls {
    int (*socket)(int family, int type, int protocol);
    int (*bind)(int fd, const sockaddr* address, socklen_t length);
    int (*listen)(int fd, int backlog);
    int (*accept)(int fd, sockaddr* address, socklen_t* length);
    int (*connect)(int fd, const sockaddr* address, socklen_t length);
    ssize_t (*send)(int fd, const void* bytes, size_t length, int flags);
    ssize_t (*recv)(int fd, void* bytes, size_t length, int flags);
    int (*shutdown)(int fd, int how);
    int (*close)(int fd);
    int (*poll)(pollfd* entries, nfds_t count, int timeoutMs);
    int (*setsockopt)(int fd, int level, int name, const void* value, socklen_t length);
    int (*getsockopt)(int fd, int level, int name, void* value, socklen_t* length);
    int (*getsockname)(int fd, sockaddr* address, socklen_t* length);
    int (*fcntl)(int fd, int command, int argument);
    int (*ioctl)(int fd, unsigned long request, int* argument);
};

// The operating system's own calls.
const KernelCalls& systemKernel();

// Puts `calls` under the layer and returns the table it replaces. Meant for a
// test's set-up and tear-down, while no socket of the layer is in use.
KernelCalls replaceKernel(const KernelCalls& calls);

}  // namespace winsock

#endif
