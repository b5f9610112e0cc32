// Loopback peers for GoogleTest suites of the transport: raw listeners and
// clients on port 0, a transport connection with a raw peer already accepted,
// and the standard output that the transport prints meanwhile. Every wait is
// bounded by kWaitMs.
#ifndef WENLOX_TESTS_SUPPORT_LOOPBACKPEERS_H
#define WENLOX_TESTS_SUPPORT_LOOPBACKPEERS_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "net/SimProtocol.h"
#include "tests/support/RawSocket.h"

namespace wenlox::test {

// Generous: suites run on two busy cores in CI.
const int kWaitMs = 5000;

inline int portOf(SOCKET s) {
    sockaddr_in local;
    int length = sizeof local;
    if (winsock::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

inline RawSocket boundSocket(int port, uint32_t hostOrderAddress = INADDR_LOOPBACK) {
    RawSocket s(winsock::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = loopbackAddress(port, hostOrderAddress);
    EXPECT_EQ(0, winsock::bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address))
        << WSAGetLastError();
    return s;
}

inline RawSocket listeningSocket(uint32_t hostOrderAddress = INADDR_LOOPBACK) {
    RawSocket s = boundSocket(0, hostOrderAddress);
    EXPECT_EQ(0, winsock::listen(s.get(), 4)) << WSAGetLastError();
    return s;
}

// A port that nothing listens on (bound once by the kernel's choice, then freed).
inline int unusedPort() {
    RawSocket probe = boundSocket(0);
    return portOf(probe.get());
}

inline RawSocket connectedTo(int port, uint32_t hostOrderAddress = INADDR_LOOPBACK) {
    RawSocket s = RawSocket::connectTo(port, hostOrderAddress);
    EXPECT_TRUE(s.valid()) << "connect to port " << port << ": " << WSAGetLastError();
    return s;
}

inline RawSocket acceptedFrom(SOCKET listener) {
    if (winsock::waitUntilReady(listener, winsock::kReadable, kWaitMs) != 1) {
        ADD_FAILURE() << "no client within " << kWaitMs << " ms";
        return RawSocket();
    }
    return RawSocket(winsock::accept(listener, 0, 0));
}

inline void sendBytes(SOCKET s, const std::vector<unsigned char>& bytes) {
    int sent = 0;
    while (sent < static_cast<int>(bytes.size())) {
        int count = winsock::send(s, reinterpret_cast<const char*>(bytes.data()) + sent,
                                  static_cast<int>(bytes.size()) - sent, 0);
        ASSERT_NE(SOCKET_ERROR, count) << WSAGetLastError();
        sent += count;
    }
}

// Reads until `count` bytes arrived, the peer closed, or the wait ran out.
inline std::vector<unsigned char> receiveBytes(SOCKET s, size_t count, int timeoutMs = kWaitMs) {
    std::vector<unsigned char> received;
    char chunk[4096];
    while (received.size() < count &&
           winsock::waitUntilReady(s, winsock::kReadable, timeoutMs) == 1) {
        int wanted = static_cast<int>(std::min(sizeof chunk, count - received.size()));
        int got = winsock::recv(s, chunk, wanted, 0);
        if (got <= 0) break;
        received.insert(received.end(), chunk, chunk + got);
    }
    return received;
}

// Standard output of a stretch of code, at the descriptor level.
class StdoutCapture {
public:
    StdoutCapture() {
        fflush(stdout);
        testing::internal::CaptureStdout();
    }
    std::string text() {
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

// Puts `server` in the server role on a port of the kernel's choice and
// accepts a raw client: the client's end, invalid (with a failure added) if
// no client was accepted in time. The transport's lines go nowhere.
inline RawSocket acceptRawPeer(SimProtocol& server) {
    StdoutCapture quiet;
    EXPECT_FALSE(server.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1));
    RawSocket peer = connectedTo(server.localPort());
    const std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    bool accepted = false;
    while (!accepted && std::chrono::steady_clock::now() < deadline) {
        server.waitForData(100);
        accepted = server.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1);
    }
    quiet.text();
    if (!accepted) {
        ADD_FAILURE() << "the server role accepted no client within " << kWaitMs << " ms";
        return RawSocket();
    }
    return peer;
}

// A client-role connection to a raw listener, and the listener's end of it.
struct ClientWithRawPeer {
    explicit ClientWithRawPeer(int32_t bufferSize = 65535) : client(bufferSize) {
        connected = client.connectToServer(SOCK_STREAM, "127.0.0.1", portOf(listener.get()));
        EXPECT_TRUE(connected) << "connect: " << client.getLastError();
        if (connected) accepted = acceptedFrom(listener.get());
    }

    RawSocket listener = listeningSocket();
    SimProtocol client;
    bool connected = false;
    RawSocket accepted;
};

}  // namespace wenlox::test

#endif
