// Connecting, listening, accepting and closing.
#include <gmock/gmock.h>

#include <future>

#include "LoopbackFixtures.h"

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

TEST(ClientRole, RefusedConnectReportsCodeAndLine) {
    WinsockSession session;
    int port = unusedPort();
    SimProtocol client(65535);
    StdoutCapture out;
    EXPECT_FALSE(client.connectToServer(SOCK_STREAM, "127.0.0.1", port));
    EXPECT_EQ("error in connect in connect to server (10061)\n", out.text());
    EXPECT_EQ(10061, client.getLastError());
    EXPECT_EQ(0, client.localPort());
}

struct UnresolvableCase {
    const char* host;
    std::vector<int32_t> acceptedCodes;
};

class UnresolvableHost : public testing::TestWithParam<UnresolvableCase> {};

// A malformed name is rejected before any query; an unknown one depends on
// whether a DNS server answers (11001) or none is reachable (11002).
TEST_P(UnresolvableHost, FailsSilentlyWithTheLookupCode) {
    SimProtocol client(65535);
    StdoutCapture out;
    EXPECT_FALSE(client.connectToServer(SOCK_STREAM, GetParam().host, 4000));
    EXPECT_EQ("", out.text());
    EXPECT_THAT(GetParam().acceptedCodes, testing::Contains(client.getLastError()));
    EXPECT_EQ(0, client.localPort());
    EXPECT_EQ(INVALID_SOCKET, client.getConnectedSocket());
}

INSTANTIATE_TEST_SUITE_P(Names, UnresolvableHost,
                         testing::Values(UnresolvableCase{"a..b", {11001}},
                                         UnresolvableCase{"has space", {11001}},
                                         UnresolvableCase{"no-such-host.invalid", {11001, 11002}},
                                         UnresolvableCase{"300.1.2.3", {11001}},
                                         UnresolvableCase{"", {11001}}));

struct ReachableCase {
    const char* host;
    uint32_t listenAddress;  // host order
    int portOffset;          // added to the listener's port; only the low 16 bits count
};

class ReachableServer : public testing::TestWithParam<ReachableCase> {};

TEST_P(ReachableServer, ConnectsAndSends) {
    WinsockSession session;
    RawSocket listener = listeningSocket(GetParam().listenAddress);
    SimProtocol client(65535);
    ASSERT_TRUE(client.connectToServer(SOCK_STREAM, GetParam().host,
                                       portOf(listener.get()) + GetParam().portOffset))
        << client.getLastError();
    EXPECT_EQ(0, client.getLastError());
    RawSocket accepted = acceptedFrom(listener.get());
    CoordinateData record = exampleCoordinate();
    EXPECT_EQ(40, client.sendData(&record));
    EXPECT_EQ(exampleCoordinateMessage(), receiveBytes(accepted.get(), 40));
    client.closeConnection();
}

// 127.0.0.2 has no reverse entry: it is reached all the same.
INSTANTIATE_TEST_SUITE_P(Hosts, ReachableServer,
                         testing::Values(ReachableCase{"127.0.0.1", INADDR_LOOPBACK, 0},
                                         ReachableCase{"localhost", INADDR_LOOPBACK, 0},
                                         ReachableCase{"127.0.0.2", 0x7F000002u, 0},
                                         ReachableCase{"127.0.0.1", INADDR_LOOPBACK, 65536},
                                         ReachableCase{"127.0.0.1", INADDR_LOOPBACK, 3 * 65536}));

TEST(ClientRole, ConnectsAgainAfterClose) {
    WinsockSession session;
    RawSocket listener = listeningSocket();
    SimProtocol client(65535);
    ASSERT_TRUE(client.connectToServer(SOCK_STREAM, "127.0.0.1", portOf(listener.get())));
    client.closeConnection();
    ASSERT_TRUE(client.connectToServer(SOCK_STREAM, "127.0.0.1", portOf(listener.get())));
    EXPECT_NE(INVALID_SOCKET, client.getConnectedSocket());
    client.closeConnection();
}

TEST(ClientRole, FailedConnectKeepsThePreviousConnection) {
    WinsockSession session;
    ClientWithRawPeer connection;
    ASSERT_TRUE(connection.connected);
    StdoutCapture out;
    EXPECT_FALSE(connection.client.connectToServer(SOCK_STREAM, "127.0.0.1", unusedPort()));
    out.text();
    CoordinateData record = exampleCoordinate();
    EXPECT_EQ(40, connection.client.sendData(&record));
    EXPECT_EQ(exampleCoordinateMessage(), receiveBytes(connection.accepted.get(), 40));
    connection.client.closeConnection();
}

TEST(ClientRole, NoDelayIsOnByDefaultAndSwitchable) {
    WinsockSession session;
    RawSocket listener = listeningSocket();
    SimProtocol client(65535);
    ASSERT_TRUE(client.connectToServer(SOCK_STREAM, "127.0.0.1", portOf(listener.get())));
    const bool settings[] = {true, false, true};
    for (int step = 0; step < 3; ++step) {
        if (step > 0) client.setNoDelay(settings[step]);
        int value = 0;  // Winsock may fill in a single byte
        int length = sizeof value;
        ASSERT_EQ(0, winsock::getsockopt(client.getConnectedSocket(), IPPROTO_TCP, TCP_NODELAY,
                                         reinterpret_cast<char*>(&value), &length));
        EXPECT_EQ(settings[step], value != 0) << "step " << step;
    }
    client.closeConnection();
}

TEST(ServerRole, PollingPrintsTheSetUpOnceThenEachPoll) {
    SimProtocol server(65535);
    StdoutCapture first;
    EXPECT_FALSE(server.listenForClient(SOCK_STREAM, kLoopback, 0, 1));
    EXPECT_EQ("Bind done \nlisten done \nerror in accept client (10035)\n", first.text());
    EXPECT_EQ(10035, server.getLastError());
    EXPECT_NE(0, server.localPort());
    for (int poll = 0; poll < 2; ++poll) {
        StdoutCapture later;
        EXPECT_FALSE(server.listenForClient(SOCK_STREAM, kLoopback, 0, 1));
        EXPECT_EQ("listen done \nerror in accept client (10035)\n", later.text());
        EXPECT_EQ(10035, server.getLastError());
    }
    server.closeConnection();
}

TEST(ServerRole, AcceptsAClientThenFailsSilentlyAtListen) {
    SimProtocol server(65535);
    StdoutCapture setUp;
    ASSERT_FALSE(server.listenForClient(SOCK_STREAM, kLoopback, 0, 1));
    setUp.text();
    // The kernel completes the handshake into the backlog, so a client in this
    // same thread can connect before the server accepts.
    SimProtocol client(65535);
    ASSERT_TRUE(client.connectToServer(SOCK_STREAM, "127.0.0.1", server.localPort()));
    ASSERT_TRUE(server.waitForData(kWaitMs));
    StdoutCapture accept;
    ASSERT_TRUE(server.listenForClient(SOCK_STREAM, kLoopback, 0, 1));
    EXPECT_EQ("listen done \nconnection ok \n", accept.text());
    EXPECT_EQ(0, server.getLastError());
    EXPECT_FALSE(server.isFirstUse());

    StdoutCapture again;
    EXPECT_FALSE(server.listenForClient(SOCK_STREAM, kLoopback, 0, 1));
    EXPECT_EQ("", again.text());
    EXPECT_EQ(10038, server.getLastError());

    int value = 0;
    int length = sizeof value;
    ASSERT_EQ(0, winsock::getsockopt(server.getConnectedSocket(), IPPROTO_TCP, TCP_NODELAY,
                                     reinterpret_cast<char*>(&value), &length));
    EXPECT_NE(0, value);
    server.closeConnection();
    client.closeConnection();
}

TEST(ServerRole, BindToAPortInUseStartsOverWithANewSocket) {
    WinsockSession session;
    RawSocket blocker = listeningSocket();
    int port = portOf(blocker.get());
    SimProtocol server(65535);
    StdoutCapture refused;
    EXPECT_FALSE(server.listenForClient(SOCK_STREAM, kLoopback, port, 1));
    EXPECT_EQ("error in bind socket in listningsocket (10048)\n", refused.text());
    EXPECT_EQ(10048, server.getLastError());
    EXPECT_TRUE(server.isFirstUse());
    EXPECT_EQ(0, server.localPort());

    blocker.close();
    StdoutCapture retried;
    EXPECT_FALSE(server.listenForClient(SOCK_STREAM, kLoopback, port, 1));
    EXPECT_EQ("Bind done \nlisten done \nerror in accept client (10035)\n", retried.text());
    EXPECT_EQ(port, server.localPort());
    server.closeConnection();
}

TEST(ServerRole, FailedSocketCreationSkipsTheSetUpFromThenOn) {
    SimProtocol server(65535);
    StdoutCapture out;
    // No such socket type: socket() fails, and later polls fail at listen.
    EXPECT_FALSE(server.listenForClient(99, kLoopback, 0, 1));
    int creationError = server.getLastError();
    EXPECT_NE(0, creationError);
    EXPECT_FALSE(server.isFirstUse());
    EXPECT_FALSE(server.listenForClient(SOCK_STREAM, kLoopback, 0, 1));
    EXPECT_EQ(10038, server.getLastError());
    EXPECT_EQ("", out.text());
}

TEST(ServerRole, AcceptedSocketNeverBlocksInReceive) {
    WinsockSession session;
    SimProtocol server(65535);
    RawSocket peer = acceptRawPeer(server);
    ASSERT_TRUE(peer.valid());
    std::future<SimData*> receive =
        std::async(std::launch::async, [&server] { return server.receiveData(); });
    bool returnedAtOnce =
        receive.wait_for(std::chrono::milliseconds(kWaitMs)) == std::future_status::ready;
    // A blocked receive is freed by data, so the test ends either way.
    if (!returnedAtOnce) sendBytes(peer.get(), exampleCoordinateMessage());
    EXPECT_TRUE(returnedAtOnce);
    receive.get();
    server.closeConnection();
}

TEST(ServerRole, WaitForDataSeesAWaitingClientAndTimesOutWithout) {
    WinsockSession session;
    SimProtocol server(65535);
    EXPECT_FALSE(server.waitForData(0));  // no socket yet
    StdoutCapture quiet;
    ASSERT_FALSE(server.listenForClient(SOCK_STREAM, kLoopback, 0, 1));
    quiet.text();
    EXPECT_FALSE(server.waitForData(50));
    RawSocket peer = connectedTo(server.localPort());
    EXPECT_TRUE(server.waitForData(kWaitMs));
    server.closeConnection();
}

TEST(Closing, RepeatedOrNeverConnectedClosesNothingAndReportsNothing) {
    WinsockSession session;
    RawSocket listener = listeningSocket();
    SimProtocol never(65535);
    SimProtocol twice(65535);
    ASSERT_TRUE(twice.connectToServer(SOCK_STREAM, "127.0.0.1", portOf(listener.get())));
    StdoutCapture out;
    never.closeConnection();
    never.closeConnection();
    for (int i = 0; i < 3; ++i) twice.closeConnection();
    EXPECT_EQ("", out.text());
    EXPECT_EQ(0, never.getLastError());
    EXPECT_EQ(0, twice.getLastError());
    EXPECT_EQ(INVALID_SOCKET, twice.getConnectedSocket());
}

// Start-ups are counted per process; an object that never started Windows
// Sockets must not end them for the rest of the process.
TEST(Lifetime, UnusedObjectsLeaveWindowsSocketsRunning) {
    WinsockSession session;
    for (int i = 0; i < 10000; ++i) SimProtocol unused(156);
    RawSocket stillWorks(winsock::socket(AF_INET, SOCK_STREAM, 0));
    EXPECT_NE(INVALID_SOCKET, stillWorks.get()) << WSAGetLastError();
}

TEST(Exceptions, FailedBufferAllocationThrowsItsText) {
    NetworkException* caught = 0;
    try {
        SimProtocol tooBig(-1);
    } catch (NetworkException* exception) {
        caught = exception;
    }
    ASSERT_NE(nullptr, caught);
    EXPECT_STREQ("Could not allocate memory for buffer in SimProtocol.", caught->getMessage());
    EXPECT_STRNE(caught->getMessage(), caught->what());
    delete caught;
}

}  // namespace
