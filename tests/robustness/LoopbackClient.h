// A raw TCP client on 127.0.0.1 that sends arbitrary bytes, for feeding a
// receiving SimProtocol exactly the stream (and the chunks) a test wants.
// Goes through the transport's own socket seam, never an OS header.
#ifndef WENLOX_TESTS_ROBUSTNESS_LOOPBACKCLIENT_H
#define WENLOX_TESTS_ROBUSTNESS_LOOPBACKCLIENT_H

#include <stdint.h>
#include <string.h>

#include "net/platform/Sockets.h"

class LoopbackClient {
public:
    LoopbackClient() : socket_(INVALID_SOCKET) {
        WSADATA data;
        WSAStartup(MAKEWORD(1, 1), &data);
    }
    ~LoopbackClient() {
        close();
        WSACleanup();
    }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool connectTo(int port) {
        socket_ = winsock::socket(AF_INET, SOCK_STREAM, 0);
        if (socket_ == INVALID_SOCKET) return false;
        sockaddr_in address;
        memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return winsock::connect(socket_, reinterpret_cast<const sockaddr*>(&address),
                                sizeof address) == 0;
    }

    // Sends all of it (a blocking socket); false when the socket fails.
    bool sendAll(const uint8_t* bytes, size_t count) {
        while (count > 0) {
            const int sent = winsock::send(socket_, reinterpret_cast<const char*>(bytes),
                                           static_cast<int>(count), 0);
            if (sent <= 0) return false;
            bytes += sent;
            count -= static_cast<size_t>(sent);
        }
        return true;
    }

    // An orderly close (FIN).
    void close() {
        if (socket_ == INVALID_SOCKET) return;
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

    // A close that resets the connection (RST), as a crashed peer's does.
    void reset() {
        if (socket_ == INVALID_SOCKET) return;
        linger abortive;
        abortive.l_onoff = 1;
        abortive.l_linger = 0;
        winsock::setsockopt(socket_, SOL_SOCKET, SO_LINGER,
                            reinterpret_cast<const char*>(&abortive), sizeof abortive);
        close();
    }

private:
    SOCKET socket_;
};

#endif
