#include "SocketLayer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "ErrorCodes.h"
#include "KernelCalls.h"

namespace {

int systemFcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int systemIoctl(int fd, unsigned long request, int* argument) {
    return ::ioctl(fd, request, argument);
}
int systemAccept(int fd, sockaddr* address, socklen_t* length) {
    return ::accept(fd, address, length);
}

const winsock::KernelCalls kSystemKernel = {::socket,      ::bind,      ::listen,     systemAccept,
                                            ::connect,     ::send,      ::recv,       ::shutdown,
                                            ::close,       ::poll,      ::setsockopt, ::getsockopt,
                                            ::getsockname, systemFcntl, systemIoctl};

// Every call of the layer goes through this table (see KernelCalls.h).
winsock::KernelCalls kernel = kSystemKernel;

// What Winsock knows about a socket and errno does not tell.
struct SocketState {
    int fd;
    bool connected;
    bool shutForSending;
    // Linux reports a reset once and then looks closed; Winsock keeps failing
    // with 10054, and code written for it relies on that.
    bool resetSeen;
    bool nonBlocking;
};

std::mutex tableLock;
std::map<SOCKET, SocketState> sockets;
SOCKET nextHandle = 1000;
int startupCount = 0;
thread_local int lastErrorCode = 0;

int failWith(int code) {
    lastErrorCode = code;
    return SOCKET_ERROR;
}

bool findSocket(SOCKET s, SocketState* state) {
    std::lock_guard<std::mutex> guard(tableLock);
    std::map<SOCKET, SocketState>::iterator found = sockets.find(s);
    if (found == sockets.end()) return false;
    *state = found->second;
    return true;
}

// Another thread may have closed the handle since it was looked up; then there
// is nothing left to note.
void setFlag(SOCKET s, bool SocketState::*flag, bool value) {
    std::lock_guard<std::mutex> guard(tableLock);
    std::map<SOCKET, SocketState>::iterator found = sockets.find(s);
    if (found != sockets.end()) found->second.*flag = value;
}

void markReset(SOCKET s) { setFlag(s, &SocketState::resetSeen, true); }

SOCKET registerSocket(int fd, bool connected, bool nonBlocking) {
    SocketState state = {fd, connected, false, false, nonBlocking};
    std::lock_guard<std::mutex> guard(tableLock);
    SOCKET handle = nextHandle++;
    sockets[handle] = state;
    return handle;
}

bool initialised() {
    std::lock_guard<std::mutex> guard(tableLock);
    return startupCount > 0;
}

// EPIPE means three different things on Linux; Winsock tells them apart.
int codeForSendFailure(SOCKET s, const SocketState& state, int errnoValue) {
    if (errnoValue == EPIPE) {
        if (state.shutForSending) return WSAESHUTDOWN;
        if (!state.connected) return WSAENOTCONN;
        markReset(s);
        return WSAECONNRESET;
    }
    if (errnoValue == ECONNRESET) markReset(s);
    return winsock::codeForErrno(errnoValue);
}

int setNonBlocking(int fd, bool enabled) {
    int flags = kernel.fcntl(fd, F_GETFL, 0);
    if (flags < 0) return -1;
    flags = enabled ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return kernel.fcntl(fd, F_SETFL, flags);
}

#ifdef MSG_NOSIGNAL
const int kNoSignal = MSG_NOSIGNAL;
#else
const int kNoSignal = 0;
#endif

// A send to a peer that has gone must fail with a code, not raise SIGPIPE in
// the host process.
void suppressSigpipe(int fd) {
#if !defined(MSG_NOSIGNAL) && defined(SO_NOSIGPIPE)
    int on = 1;
    kernel.setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#else
    (void)fd;
#endif
}

long long monotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A connect interrupted by a signal goes on in the background; wait for its end.
int finishInterruptedConnect(int fd) {
    pollfd entry = {fd, POLLOUT, 0};
    while (kernel.poll(&entry, 1, -1) < 0) {
        if (errno != EINTR) return errno;
    }
    int pending = 0;
    socklen_t length = sizeof pending;
    if (kernel.getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) < 0) return errno;
    return pending;
}

}  // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data) {
    if ((versionRequested & 0xFFu) == 0) return WSAVERNOTSUPPORTED;
    if (data != 0) {
        memset(data, 0, sizeof *data);
        data->wVersion = versionRequested;
        data->wHighVersion = MAKEWORD(2, 2);
        strcpy(data->szDescription, "POSIX sockets");
        strcpy(data->szSystemStatus, "Running");
    }
    std::lock_guard<std::mutex> guard(tableLock);
    ++startupCount;
    return 0;
}

int WSACleanup() {
    std::lock_guard<std::mutex> guard(tableLock);
    if (startupCount == 0) return failWith(WSANOTINITIALISED);
    --startupCount;
    return 0;
}

int WSAGetLastError() { return lastErrorCode; }

void WSASetLastError(int code) { lastErrorCode = code; }

int closesocket(SOCKET s) {
    int fd;
    {
        std::lock_guard<std::mutex> guard(tableLock);
        std::map<SOCKET, SocketState>::iterator found = sockets.find(s);
        if (found == sockets.end()) return failWith(WSAENOTSOCK);
        fd = found->second.fd;
        sockets.erase(found);
    }
    // The handle is gone before the descriptor, so nothing can reach the
    // descriptor's number once the kernel hands it out again.
    kernel.close(fd);
    return 0;
}

int ioctlsocket(SOCKET s, long command, u_long* argument) {
    SocketState state;
    if (!findSocket(s, &state)) return failWith(WSAENOTSOCK);
    if (argument == 0) return failWith(WSAEFAULT);
    if (command == static_cast<long>(FIONBIO)) {
        bool enabled = *argument != 0;
        if (setNonBlocking(state.fd, enabled) < 0) return failWith(winsock::codeForErrno(errno));
        setFlag(s, &SocketState::nonBlocking, enabled);
        return 0;
    }
    if (command == static_cast<long>(FIONREAD)) {
        int available = 0;
        if (kernel.ioctl(state.fd, FIONREAD, &available) < 0) {
            return failWith(winsock::codeForErrno(errno));
        }
        *argument = static_cast<u_long>(available);
        return 0;
    }
    return failWith(WSAEINVAL);
}

namespace winsock {

const KernelCalls& systemKernel() { return kSystemKernel; }

KernelCalls replaceKernel(const KernelCalls& calls) {
    KernelCalls previous = kernel;
    kernel = calls;
    return previous;
}

SOCKET socket(int family, int type, int protocol) {
    if (!initialised()) {
        failWith(WSANOTINITIALISED);
        return INVALID_SOCKET;
    }
    int fd = kernel.socket(family, type, protocol);
    if (fd < 0) {
        failWith(codeForErrno(errno));
        return INVALID_SOCKET;
    }
    suppressSigpipe(fd);
    return registerSocket(fd, false, false);
}

int bind(SOCKET s, const sockaddr* address, int length) {
    SocketState state;
    if (!findSocket(s, &state)) return failWith(WSAENOTSOCK);
    if (length < 0) return failWith(WSAEFAULT);
    // Winsock binds a port whose earlier connections still linger in TIME_WAIT; Linux
    // needs SO_REUSEADDR for that, and still refuses a second listener on the port.
    int reuse = 1;
    kernel.setsockopt(state.fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (kernel.bind(state.fd, address, static_cast<socklen_t>(length)) < 0) {
        return failWith(codeForErrno(errno));
    }
    return 0;
}

int listen(SOCKET s, int backlog) {
    SocketState state;
    if (!findSocket(s, &state)) return failWith(WSAENOTSOCK);
    if (state.connected) return failWith(WSAEISCONN);
    // Linux would bind an unbound socket to some port and succeed; Winsock refuses.
    sockaddr_in local;
    socklen_t length = sizeof local;
    if (kernel.getsockname(state.fd, reinterpret_cast<sockaddr*>(&local), &length) < 0) {
        return failWith(codeForErrno(errno));
    }
    if (local.sin_family == AF_INET && local.sin_port == 0) return failWith(WSAEINVAL);
    if (kernel.listen(state.fd, backlog) < 0) return failWith(codeForErrno(errno));
    return 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* length) {
    SocketState state;
    if (!findSocket(s, &state)) {
        failWith(WSAENOTSOCK);
        return INVALID_SOCKET;
    }
    socklen_t addressLength = length != 0 ? static_cast<socklen_t>(*length) : 0;
    int fd;
    do {
        fd = kernel.accept(state.fd, address, length != 0 ? &addressLength : 0);
        // A client that gave up before being accepted is not the caller's error.
    } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
    if (fd < 0) {
        failWith(codeForErrno(errno));
        return INVALID_SOCKET;
    }
    if (length != 0) *length = static_cast<int>(addressLength);
    suppressSigpipe(fd);
    // Winsock gives the accepted socket the listening socket's blocking mode;
    // Linux always hands it out blocking.
    if (state.nonBlocking) setNonBlocking(fd, true);
    return registerSocket(fd, true, state.nonBlocking);
}

int connect(SOCKET s, const sockaddr* address, int length) {
    SocketState state;
    if (!findSocket(s, &state)) return failWith(WSAENOTSOCK);
    if (state.connected) return failWith(WSAEISCONN);
    if (length < 0) return failWith(WSAEFAULT);
    if (kernel.connect(state.fd, address, static_cast<socklen_t>(length)) < 0) {
        int failure = errno;
        if (failure == EINTR && !state.nonBlocking) failure = finishInterruptedConnect(state.fd);
        if (failure != 0) return failWith(codeForErrno(failure));
    }
    setFlag(s, &SocketState::connected, true);
    return 0;
}

int send(SOCKET s, const char* bytes, int length, int flags) {
    SocketState state;
    if (!findSocket(s, &state)) return failWith(WSAENOTSOCK);
    if (state.resetSeen) return failWith(WSAECONNRESET);
    if (length < 0) return failWith(WSAEINVAL);
    // A blocking Winsock send takes the whole message or fails; Linux may stop
    // short when interrupted, so a blocking send continues here.
    int sent = 0;
    while (sent < length || length == 0) {
        ssize_t count = kernel.send(state.fd, bytes + sent, static_cast<size_t>(length - sent),
                                    flags | kNoSignal);
        if (count < 0) {
            if (errno == EINTR) continue;
            if (sent > 0 && state.nonBlocking) return sent;
            return failWith(codeForSendFailure(s, state, errno));
        }
        sent += static_cast<int>(count);
        if (state.nonBlocking || length == 0) break;
    }
    return sent;
}

int recv(SOCKET s, char* bytes, int length, int flags) {
    SocketState state;
    if (!findSocket(s, &state)) return failWith(WSAENOTSOCK);
    if (state.resetSeen) return failWith(WSAECONNRESET);
    if (length < 0) return failWith(WSAEINVAL);
    ssize_t count;
    do {
        count = kernel.recv(state.fd, bytes, static_cast<size_t>(length), flags);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        if (errno == ECONNRESET) markReset(s);
        return failWith(codeForErrno(errno));
    }
    return static_cast<int>(count);
}

int shutdown(SOCKET s, int how) {
    SocketState state;
    if (!findSocket(s, &state)) return failWith(WSAENOTSOCK);
    int posixHow = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    if (kernel.shutdown(state.fd, posixHow) < 0) return failWith(codeForErrno(errno));
    if (how != SD_RECEIVE) setFlag(s, &SocketState::shutForSending, true);
    return 0;
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    SocketState state;
    if (!findSocket(s, &state)) return failWith(WSAENOTSOCK);
    if (length < 0) return failWith(WSAEFAULT);
    if (kernel.setsockopt(state.fd, level, name, value, static_cast<socklen_t>(length)) < 0) {
        return failWith(codeForErrno(errno));
    }
    return 0;
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
    SocketState state;
    if (!findSocket(s, &state)) return failWith(WSAENOTSOCK);
    if (length == 0 || *length < 0) return failWith(WSAEFAULT);
    socklen_t valueLength = static_cast<socklen_t>(*length);
    if (kernel.getsockopt(state.fd, level, name, value, &valueLength) < 0) {
        return failWith(codeForErrno(errno));
    }
    *length = static_cast<int>(valueLength);
    return 0;
}

int getsockname(SOCKET s, sockaddr* address, int* length) {
    SocketState state;
    if (!findSocket(s, &state)) return failWith(WSAENOTSOCK);
    if (length == 0 || *length < 0) return failWith(WSAEFAULT);
    socklen_t addressLength = static_cast<socklen_t>(*length);
    if (kernel.getsockname(state.fd, address, &addressLength) < 0) {
        return failWith(codeForErrno(errno));
    }
    *length = static_cast<int>(addressLength);
    return 0;
}

int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    if (!initialised()) {
        failWith(WSANOTINITIALISED);
        return WSANOTINITIALISED;
    }
    int code = codeForResolverResult(::getaddrinfo(node, service, hints, result));
    if (code != 0) failWith(code);
    return code;
}

void freeaddrinfo(addrinfo* list) {
    if (list != 0) ::freeaddrinfo(list);
}

int waitUntilReady(SOCKET s, WaitCondition condition, int timeoutMs) {
    SocketState state;
    if (!findSocket(s, &state)) return failWith(WSAENOTSOCK);
    // A latched reset has to reach the caller through its next call.
    if (state.resetSeen) return 1;
    short events = condition == kReadable ? POLLIN : POLLOUT;
    long long deadline = timeoutMs < 0 ? 0 : monotonicMs() + timeoutMs;
    for (;;) {
        int remaining = -1;
        if (timeoutMs >= 0) {
            long long left = deadline - monotonicMs();
            remaining = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd entry = {state.fd, events, 0};
        int ready = kernel.poll(&entry, 1, remaining);
        if (ready >= 0) return ready > 0 ? 1 : 0;
        if (errno != EINTR) return failWith(codeForErrno(errno));
    }
}

}  // namespace winsock
