// Raw loopback peers for suites and harnesses that drive the transport: plain
// sockets on 127.0.0.1 through the transport's own socket seam (never an OS
// header), closed on every path. Free of GoogleTest, so fuzz harnesses use it too.
#ifndef WENLOX_TESTS_SUPPORT_RAWSOCKET_H
#define WENLOX_TESTS_SUPPORT_RAWSOCKET_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "net/platform/Sockets.h"

namespace wenlox::test {

// Keeps Windows Sockets started while it lives.
struct WinsockSession {
    WinsockSession() {
        WSADATA data;
        WSAStartup(MAKEWORD(1, 1), &data);
    }
    ~WinsockSession() { WSACleanup(); }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
};

inline sockaddr_in loopbackAddress(int port, uint32_t hostOrderAddress = INADDR_LOOPBACK) {
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    return address;
}

class RawSocket {
public:
    explicit RawSocket(SOCKET s = INVALID_SOCKET) : handle_(s) {}
    ~RawSocket() { close(); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    RawSocket(RawSocket&& other) : handle_(other.handle_) { other.handle_ = INVALID_SOCKET; }
    RawSocket& operator=(RawSocket&& other) {
        close();
        handle_ = other.handle_;
        other.handle_ = INVALID_SOCKET;
        return *this;
    }

    // A blocking client of 127.0.0.1:port with TCP_NODELAY, so that each send
    // leaves at once; an invalid socket when the connect fails.
    static RawSocket connectTo(int port, uint32_t hostOrderAddress = INADDR_LOOPBACK) {
        RawSocket s(winsock::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address = loopbackAddress(port, hostOrderAddress);
        if (winsock::connect(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return RawSocket();
        int on = 1;
        winsock::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                            sizeof on);
        return s;
    }

    SOCKET get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_SOCKET; }

    // Sends all of it, looping over short sends; false when the socket fails.
    bool sendAll(const uint8_t* bytes, size_t count) {
        while (count > 0) {
            const int sent = winsock::send(handle_, reinterpret_cast<const char*>(bytes),
                                           static_cast<int>(count), 0);
            if (sent <= 0) return false;
            bytes += sent;
            count -= static_cast<size_t>(sent);
        }
        return true;
    }

    // An orderly close (FIN).
    void close() {
        if (handle_ != INVALID_SOCKET) closesocket(handle_);
        handle_ = INVALID_SOCKET;
    }

    // A close that resets the connection (RST), as a crashed peer's does.
    void resetAndClose() {
        if (handle_ == INVALID_SOCKET) return;
        linger abortive;
        abortive.l_onoff = 1;
        abortive.l_linger = 0;
        winsock::setsockopt(handle_, SOL_SOCKET, SO_LINGER,
                            reinterpret_cast<const char*>(&abortive), sizeof abortive);
        close();
    }

private:
    SOCKET handle_;
};

}  // namespace wenlox::test

#endif
