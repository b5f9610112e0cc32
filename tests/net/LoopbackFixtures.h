// Real loopback peers for the transport's suites: raw sockets on port 0, every
// wait bounded.
#ifndef WENLOX_TESTS_NET_LOOPBACKFIXTURES_H
#define WENLOX_TESTS_NET_LOOPBACKFIXTURES_H

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/SimProtocol.h"
#include "tests/records/RecordFixtures.h"

const int kWaitMs = 5000;

// Keeps Windows Sockets started for the raw peers of a test.
struct WinsockSession {
    WinsockSession() {
        WSADATA data;
        WSAStartup(MAKEWORD(1, 1), &data);
    }
    ~WinsockSession() { WSACleanup(); }
};

// A raw socket that closes on every path.
class RawSocket {
public:
    explicit RawSocket(SOCKET s = INVALID_SOCKET) : handle(s) {}
    ~RawSocket() { close(); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    RawSocket(RawSocket&& other) : handle(other.handle) { other.handle = INVALID_SOCKET; }
    RawSocket& operator=(RawSocket&& other) {
        close();
        handle = other.handle;
        other.handle = INVALID_SOCKET;
        return *this;
    }
    SOCKET get() const { return handle; }
    void close() {
        if (handle != INVALID_SOCKET) closesocket(handle);
        handle = INVALID_SOCKET;
    }
    // The connection ends with a reset instead of an orderly close.
    void resetAndClose() {
        linger abort;
        abort.l_onoff = 1;
        abort.l_linger = 0;
        winsock::setsockopt(handle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                            sizeof abort);
        close();
    }

private:
    SOCKET handle;
};

inline sockaddr_in loopbackAddress(int port, uint32_t hostOrderAddress = INADDR_LOOPBACK) {
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    return address;
}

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
    RawSocket s(winsock::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = loopbackAddress(port, hostOrderAddress);
    EXPECT_EQ(0, winsock::connect(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address))
        << WSAGetLastError();
    int on = 1;
    winsock::setsockopt(s.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                        sizeof on);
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

template <class Record>
std::vector<unsigned char> messageOf(Record record) {
    return bytesOf(record.serialize(), wire::messageLength(record.getType()));
}

inline std::vector<unsigned char> concatenated(std::vector<std::vector<unsigned char>> parts) {
    std::vector<unsigned char> all;
    for (size_t i = 0; i < parts.size(); ++i)
        all.insert(all.end(), parts[i].begin(), parts[i].end());
    return all;
}

// A handed-out record, turned back into its message.
inline std::vector<unsigned char> messageOf(SimData* record) {
    return bytesOf(record->serialize(), wire::messageLength(record->getType()));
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

// A server-role connection with a raw client already accepted.
class ServerWithPeer : public testing::Test {
protected:
    ServerWithPeer() : server(65535) {}

    void SetUp() override {
        StdoutCapture quiet;
        ASSERT_FALSE(server.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1));
        peer = connectedTo(server.localPort());
        std::chrono::steady_clock::time_point deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        bool accepted = false;
        while (!accepted && std::chrono::steady_clock::now() < deadline) {
            server.waitForData(100);
            accepted = server.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1);
        }
        quiet.text();
        ASSERT_TRUE(accepted);
    }

    void TearDown() override { server.closeConnection(); }

    // Sends bytes from the peer and waits until the server's socket has them.
    void peerSends(const std::vector<unsigned char>& bytes) {
        sendBytes(peer.get(), bytes);
        ASSERT_TRUE(server.waitForData(kWaitMs));
    }

    // Collects `count` records as messages, waiting between empty calls.
    std::vector<std::vector<unsigned char>> receiveMessages(size_t count) {
        std::vector<std::vector<unsigned char>> messages;
        std::chrono::steady_clock::time_point deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (messages.size() < count && std::chrono::steady_clock::now() < deadline) {
            SimData* record = server.receiveData();
            if (record != 0) {
                messages.push_back(messageOf(record));
            } else if (server.desynchronised()) {
                break;
            } else {
                server.waitForData(100);
            }
        }
        return messages;
    }

    // Collects the records that arrive until `total` bytes have been read in
    // all, the stream ends, or the wait runs out.
    std::vector<std::vector<unsigned char>> receiveMessagesUntil(int64_t total) {
        std::vector<std::vector<unsigned char>> messages;
        std::chrono::steady_clock::time_point deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (server.bytesReceived() < total && std::chrono::steady_clock::now() < deadline) {
            SimData* record = server.receiveData();
            if (record != 0)
                messages.push_back(messageOf(record));
            else if (server.bytesReceived() >= total || server.desynchronised() ||
                     server.peerClosed())
                break;
            else
                server.waitForData(100);
        }
        return messages;
    }

    WinsockSession session;
    SimProtocol server;
    RawSocket peer;
};

#endif
