#include "bench/platform/LoopbackSocket.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace wenlox::bench {

namespace {

// Winsock wants starting once per process before the first socket.
void startWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("loopback socket: WSAStartup failed");
}

[[noreturn]] void fail(const char* operation) {
    throw std::runtime_error(std::string("loopback socket: ") + operation +
                             " failed: Winsock error " + std::to_string(WSAGetLastError()));
}

SOCKET handleOf(std::intptr_t descriptor) { return static_cast<SOCKET>(descriptor); }

std::intptr_t descriptorOf(SOCKET handle) {
    return handle == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(handle);
}

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    return address;
}

bool waitFor(std::intptr_t descriptor, short events, int timeoutMs) {
    WSAPOLLFD entry{handleOf(descriptor), events, 0};
    return WSAPoll(&entry, 1, timeoutMs) > 0;
}

void setTimeout(std::intptr_t descriptor, int option, int timeoutMs, const char* operation) {
    DWORD limit = static_cast<DWORD>(timeoutMs);
    if (::setsockopt(handleOf(descriptor), SOL_SOCKET, option,
                     reinterpret_cast<const char*>(&limit), sizeof limit) != 0)
        fail(operation);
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
    startWinsock();
    LoopbackSocket listener(descriptorOf(::socket(AF_INET, SOCK_STREAM, 0)));
    if (!listener.valid()) fail("socket");
    sockaddr_in address = loopbackAddress(0);
    if (::bind(handleOf(listener.descriptor_), reinterpret_cast<sockaddr*>(&address),
               sizeof address) != 0)
        fail("bind");
    if (::listen(handleOf(listener.descriptor_), 4) != 0) fail("listen");
    return listener;
}

LoopbackSocket LoopbackSocket::connectTo(int port) {
    startWinsock();
    LoopbackSocket client(descriptorOf(::socket(AF_INET, SOCK_STREAM, 0)));
    if (!client.valid()) fail("socket");
    sockaddr_in address = loopbackAddress(port);
    if (::connect(handleOf(client.descriptor_), reinterpret_cast<sockaddr*>(&address),
                  sizeof address) != 0)
        fail("connect");
    return client;
}

int LoopbackSocket::localPort() const {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(handleOf(descriptor_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("getsockname");
    return ntohs(address.sin_port);
}

LoopbackSocket LoopbackSocket::acceptClient(int timeoutMs) const {
    if (!waitFor(descriptor_, POLLRDNORM, timeoutMs)) return LoopbackSocket();
    LoopbackSocket client(descriptorOf(::accept(handleOf(descriptor_), nullptr, nullptr)));
    if (!client.valid()) fail("accept");
    return client;
}

void LoopbackSocket::setNoDelay(bool on) {
    BOOL flag = on ? TRUE : FALSE;
    if (::setsockopt(handleOf(descriptor_), IPPROTO_TCP, TCP_NODELAY,
                     reinterpret_cast<const char*>(&flag), sizeof flag) != 0)
        fail("setsockopt(TCP_NODELAY)");
}

long LoopbackSocket::sendOnce(const void* bytes, std::size_t count) {
    return ::send(handleOf(descriptor_), static_cast<const char*>(bytes), static_cast<int>(count),
                  0);
}

bool LoopbackSocket::sendAll(const void* bytes, std::size_t count) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        int sent = ::send(handleOf(descriptor_), next, static_cast<int>(count), 0);
        if (sent <= 0) return false;
        next += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

long LoopbackSocket::receiveSome(void* bytes, std::size_t capacity) {
    return ::recv(handleOf(descriptor_), static_cast<char*>(bytes), static_cast<int>(capacity), 0);
}

void LoopbackSocket::setReceiveTimeout(int timeoutMs) {
    setTimeout(descriptor_, SO_RCVTIMEO, timeoutMs, "setsockopt(SO_RCVTIMEO)");
}

void LoopbackSocket::setSendTimeout(int timeoutMs) {
    setTimeout(descriptor_, SO_SNDTIMEO, timeoutMs, "setsockopt(SO_SNDTIMEO)");
}

bool LoopbackSocket::waitReadable(int timeoutMs) const {
    return waitFor(descriptor_, POLLRDNORM, timeoutMs);
}

// Winsock does not say how much of a socket's send queue is still unacknowledged.
long LoopbackSocket::unacknowledgedBytes() const { return -1; }

long LoopbackSocket::unsentBytes() const { return -1; }

void LoopbackSocket::shutdownSending() { ::shutdown(handleOf(descriptor_), SD_SEND); }

void LoopbackSocket::close() {
    if (descriptor_ >= 0) ::closesocket(handleOf(std::exchange(descriptor_, -1)));
}

}  // namespace wenlox::bench
