#include "bench/platform/LoopbackSocket.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace wenlox::bench {

namespace {

int fdOf(std::intptr_t descriptor) { return static_cast<int>(descriptor); }

[[noreturn]] void fail(const char* operation) {
    throw std::runtime_error(std::string("loopback socket: ") + operation +
                             " failed: " + std::strerror(errno));
}

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

bool waitFor(int descriptor, short events, int timeoutMs) {
    pollfd entry{descriptor, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

LoopbackSocket::~LoopbackSocket() { close(); }

LoopbackSocket LoopbackSocket::listenOnAnyPort() {
    LoopbackSocket listener(::socket(AF_INET, SOCK_STREAM, 0));
    if (!listener.valid()) fail("socket");
    sockaddr_in address = loopbackAddress(0);
    if (::bind(fdOf(listener.descriptor_), reinterpret_cast<sockaddr*>(&address), sizeof address) !=
        0)
        fail("bind");
    if (::listen(fdOf(listener.descriptor_), 4) != 0) fail("listen");
    return listener;
}

LoopbackSocket LoopbackSocket::connectTo(int port) {
    LoopbackSocket client(::socket(AF_INET, SOCK_STREAM, 0));
    if (!client.valid()) fail("socket");
    sockaddr_in address = loopbackAddress(port);
    if (::connect(fdOf(client.descriptor_), reinterpret_cast<sockaddr*>(&address),
                  sizeof address) != 0)
        fail("connect");
    return client;
}

int LoopbackSocket::localPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fdOf(descriptor_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("getsockname");
    return ntohs(address.sin_port);
}

LoopbackSocket LoopbackSocket::acceptClient(int timeoutMs) const {
    if (!waitFor(fdOf(descriptor_), POLLIN, timeoutMs)) return LoopbackSocket();
    LoopbackSocket client(::accept(fdOf(descriptor_), nullptr, nullptr));
    if (!client.valid()) fail("accept");
    return client;
}

void LoopbackSocket::setNoDelay(bool on) {
    int flag = on ? 1 : 0;
    if (::setsockopt(fdOf(descriptor_), IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag) != 0)
        fail("setsockopt(TCP_NODELAY)");
}

long LoopbackSocket::sendOnce(const void* bytes, std::size_t count) {
    return static_cast<long>(::send(fdOf(descriptor_), bytes, count, MSG_NOSIGNAL));
}

bool LoopbackSocket::sendAll(const void* bytes, std::size_t count) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t sent = ::send(fdOf(descriptor_), next, count, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        next += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

long LoopbackSocket::receiveSome(void* bytes, std::size_t capacity) {
    ssize_t received;
    do {
        received = ::recv(fdOf(descriptor_), bytes, capacity, 0);
    } while (received < 0 && errno == EINTR);
    return static_cast<long>(received);
}

void LoopbackSocket::setReceiveTimeout(int timeoutMs) {
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (::setsockopt(fdOf(descriptor_), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
        fail("setsockopt(SO_RCVTIMEO)");
}

void LoopbackSocket::setSendTimeout(int timeoutMs) {
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (::setsockopt(fdOf(descriptor_), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)
        fail("setsockopt(SO_SNDTIMEO)");
}

bool LoopbackSocket::waitReadable(int timeoutMs) const {
    return waitFor(fdOf(descriptor_), POLLIN, timeoutMs);
}

long LoopbackSocket::unacknowledgedBytes() const {
    int queued = 0;
    if (::ioctl(fdOf(descriptor_), SIOCOUTQ, &queued) != 0) return -1;
    return queued;
}

long LoopbackSocket::unsentBytes() const {
    int queued = 0;
    if (::ioctl(fdOf(descriptor_), SIOCOUTQNSD, &queued) != 0) return -1;
    return queued;
}

void LoopbackSocket::shutdownSending() { ::shutdown(fdOf(descriptor_), SHUT_WR); }

void LoopbackSocket::close() {
    if (descriptor_ >= 0) ::close(fdOf(std::exchange(descriptor_, -1)));
}

}  // namespace wenlox::bench
