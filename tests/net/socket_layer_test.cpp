// The socket seam reports Winsock's codes, where POSIX would say something else
// or nothing at all.
#include <thread>

#include "LoopbackFixtures.h"
#include "tests/support/platform/BuildTarget.h"

namespace {

const bool kWine = wenlox::test::kWindowsBuild;

// The code of a call that must fail, or 0 when it succeeded.
int codeOf(int result) { return result == SOCKET_ERROR ? WSAGetLastError() : 0; }
int codeOf(SOCKET result) { return result == INVALID_SOCKET ? WSAGetLastError() : 0; }

// A connected pair over loopback: client and the server's accepted end.
struct Pair {
    RawSocket listener;
    RawSocket client;
    RawSocket server;
    Pair() : listener(listeningSocket()) {
        client = connectedTo(portOf(listener.get()));
        server = acceptedFrom(listener.get());
    }
};

struct FailingCall {
    const char* name;
    int (*call)();
    int expected;
    int expectedUnderWine;
};

class FailingCalls : public testing::TestWithParam<FailingCall> {
protected:
    WinsockSession session;
};

TEST_P(FailingCalls, ReportTheWinsockCode) {
    EXPECT_EQ(kWine ? GetParam().expectedUnderWine : GetParam().expected, GetParam().call());
}

char scratch[64];

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingCalls,
    testing::Values(
        FailingCall{"SendOnInvalidSocket",
                    [] { return codeOf(winsock::send(INVALID_SOCKET, scratch, 1, 0)); }, 10038,
                    10038},
        FailingCall{"RecvOnInvalidSocket",
                    [] { return codeOf(winsock::recv(INVALID_SOCKET, scratch, 1, 0)); }, 10038,
                    10038},
        FailingCall{"CloseInvalidSocket", [] { return codeOf(closesocket(INVALID_SOCKET)); }, 10038,
                    10038},
        FailingCall{"ListenOnUnboundSocket",
                    [] {
                        RawSocket s(winsock::socket(AF_INET, SOCK_STREAM, 0));
                        return codeOf(winsock::listen(s.get(), 1));
                    },
                    10022, 10022},
        FailingCall{"BindTwice",
                    [] {
                        RawSocket s = boundSocket(0);
                        sockaddr_in again = loopbackAddress(0);
                        return codeOf(winsock::bind(s.get(), reinterpret_cast<sockaddr*>(&again),
                                                    sizeof again));
                    },
                    10022, 10022},
        FailingCall{"BindToAPortInUse",
                    [] {
                        RawSocket first = listeningSocket();
                        RawSocket second(winsock::socket(AF_INET, SOCK_STREAM, 0));
                        sockaddr_in same = loopbackAddress(portOf(first.get()));
                        return codeOf(winsock::bind(
                            second.get(), reinterpret_cast<sockaddr*>(&same), sizeof same));
                    },
                    10048, 10048},
        FailingCall{"NonBlockingAcceptWithNoneWaiting",
                    [] {
                        RawSocket listener = listeningSocket();
                        u_long on = 1;
                        ioctlsocket(listener.get(), FIONBIO, &on);
                        return codeOf(winsock::accept(listener.get(), 0, 0));
                    },
                    10035, 10035},
        FailingCall{"RefusedConnect",
                    [] {
                        RawSocket s(winsock::socket(AF_INET, SOCK_STREAM, 0));
                        sockaddr_in nobody = loopbackAddress(unusedPort());
                        return codeOf(winsock::connect(
                            s.get(), reinterpret_cast<sockaddr*>(&nobody), sizeof nobody));
                    },
                    10061, 10061},
        FailingCall{"ConnectAgainOnceConnected",
                    [] {
                        Pair pair;
                        sockaddr_in server = loopbackAddress(portOf(pair.listener.get()));
                        return codeOf(winsock::connect(pair.client.get(),
                                                       reinterpret_cast<sockaddr*>(&server),
                                                       sizeof server));
                    },
                    10056, 10056},
        FailingCall{"SendAfterOwnShutdown",
                    [] {
                        Pair pair;
                        winsock::shutdown(pair.client.get(), SD_SEND);
                        return codeOf(winsock::send(pair.client.get(), scratch, 1, 0));
                    },
                    10058, 10058},
        // Wine says 10054 here; Windows documents 10057.
        FailingCall{"SendOnNeverConnectedSocket",
                    [] {
                        RawSocket s(winsock::socket(AF_INET, SOCK_STREAM, 0));
                        return codeOf(winsock::send(s.get(), scratch, 1, 0));
                    },
                    10057, 10054},
        FailingCall{"UnsupportedProtocol",
                    [] { return codeOf(winsock::socket(AF_INET, SOCK_STREAM, IPPROTO_UDP)); },
                    10043, 10043}),
    [](const testing::TestParamInfo<FailingCall>& info) { return std::string(info.param.name); });

// The kernel hands a closed descriptor's number to the next socket; the closed
// handle must not reach that socket.
TEST(ClosedHandle, StaysClosedWhenItsDescriptorIsReused) {
    // Winsock itself may hand the same handle to the next socket at once (Wine
    // does); only our own layer can promise this.
    if (kWine) GTEST_SKIP() << "Winsock reuses handles";
    WinsockSession session;
    Pair pair;
    SOCKET stale = pair.client.get();
    pair.client.close();
    RawSocket reused = connectedTo(portOf(pair.listener.get()));
    RawSocket reusedServer = acceptedFrom(pair.listener.get());
    EXPECT_EQ(10038, codeOf(winsock::send(stale, "x", 1, 0)));
    EXPECT_EQ(10038, codeOf(closesocket(stale)));
    EXPECT_EQ(0, receiveBytes(reusedServer.get(), 1, 100).size());
    sendBytes(reused.get(), {7});
    EXPECT_EQ(std::vector<unsigned char>{7}, receiveBytes(reusedServer.get(), 1));
}

TEST(AcceptedSocket, TakesTheListenersNonBlockingMode) {
    WinsockSession session;
    RawSocket listener = listeningSocket();
    u_long on = 1;
    ASSERT_EQ(0, ioctlsocket(listener.get(), FIONBIO, &on));
    RawSocket client = connectedTo(portOf(listener.get()));
    RawSocket server = acceptedFrom(listener.get());
    ASSERT_NE(INVALID_SOCKET, server.get());
    char byte;
    EXPECT_EQ(10035, codeOf(winsock::recv(server.get(), &byte, 1, 0)));
}

TEST(Rebinding, APortWhoseServerClosedFirstCanBeBoundAgain) {
    WinsockSession session;
    int port;
    {
        Pair pair;
        port = portOf(pair.listener.get());
        // The server closing first leaves its end in TIME_WAIT, as a receiver that drops a
        // broken stream does.
        pair.server.close();
        pair.client.close();
    }
    RawSocket again = boundSocket(port);
    EXPECT_NE(INVALID_SOCKET, again.get()) << "port " << port;
    EXPECT_EQ(0, codeOf(winsock::listen(again.get(), 1)));
}

TEST(Reset, KeepsFailingOnEveryLaterCall) {
    WinsockSession session;
    Pair pair;
    pair.client.resetAndClose();
    ASSERT_EQ(1, winsock::waitUntilReady(pair.server.get(), winsock::kReadable, kWaitMs));
    char byte;
    for (int call = 0; call < 3; ++call) {
        int result = winsock::recv(pair.server.get(), &byte, 1, 0);
        // Wine's recv returns 0 for a reset that arrived before the call.
        if (kWine && result == 0) continue;
        EXPECT_EQ(10054, codeOf(result)) << "recv " << call;
    }
    EXPECT_EQ(10054, codeOf(winsock::send(pair.server.get(), "x", 1, 0)));
}

TEST(OrderlyClose, ReadsAsZeroEveryTime) {
    WinsockSession session;
    Pair pair;
    sendBytes(pair.client.get(), {1, 2, 3});
    pair.client.close();
    EXPECT_EQ(3u, receiveBytes(pair.server.get(), 3).size());
    char byte;
    for (int call = 0; call < 2; ++call) {
        ASSERT_EQ(1, winsock::waitUntilReady(pair.server.get(), winsock::kReadable, kWaitMs));
        EXPECT_EQ(0, winsock::recv(pair.server.get(), &byte, 1, 0));
    }
}

TEST(Waiting, TimesOutWithoutDataAndWakesForIt) {
    WinsockSession session;
    Pair pair;
    EXPECT_EQ(0, winsock::waitUntilReady(pair.server.get(), winsock::kReadable, 30));
    EXPECT_EQ(1, winsock::waitUntilReady(pair.server.get(), winsock::kWritable, kWaitMs));
    std::thread later([&pair] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sendBytes(pair.client.get(), {9});
    });
    EXPECT_EQ(1, winsock::waitUntilReady(pair.server.get(), winsock::kReadable, kWaitMs));
    later.join();
    EXPECT_EQ(10038, codeOf(winsock::waitUntilReady(INVALID_SOCKET, winsock::kReadable, 0)));
}

}  // namespace
