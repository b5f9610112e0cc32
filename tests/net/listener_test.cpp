// The long-lived listener: opening, waiting, accepting many connections, and
// handing them to SimProtocol objects that behave like the server role's own.
#include <gmock/gmock.h>

#include <future>
#include <map>
#include <thread>

#include "LoopbackFixtures.h"
#include "net/SimListener.h"
#include "tests/support/platform/BuildTarget.h"

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

typedef std::chrono::steady_clock Clock;

Clock::time_point deadlineIn(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Waits for a connection and accepts it; 10035 when none came in time, or the
// code of a failed accept.
int32_t acceptWithin(SimListener& listener, SimProtocol& connection, SimPeer* peer = 0) {
    Clock::time_point deadline = deadlineIn(kWaitMs);
    while (Clock::now() < deadline) {
        listener.waitForConnection(100);
        int32_t code = listener.acceptInto(connection, peer);
        if (code != WSAEWOULDBLOCK) return code;
    }
    return WSAEWOULDBLOCK;
}

// One simulation's stream as the block sends it: a simulation record, one object
// record and `coordinates` coordinate records, told apart by `id`.
std::vector<unsigned char> simulationStream(int id, int coordinates) {
    SimInitializationData simulation = exampleSimulation();
    simulation.objectCount = id;
    ObjectInitializationData object = exampleObject();
    object.objectIndex = static_cast<uint8_t>(id);
    std::vector<unsigned char> stream = concatenated({messageOf(simulation), messageOf(object)});
    for (int step = 0; step < coordinates; ++step) {
        CoordinateData coordinate = exampleCoordinate();
        coordinate.objectIndex = static_cast<uint8_t>(id);
        coordinate.time = step * 10;
        coordinate.values[0] = static_cast<float>(id * 1000 + step);
        std::vector<unsigned char> message = messageOf(coordinate);
        stream.insert(stream.end(), message.begin(), message.end());
    }
    return stream;
}

int recordCountOf(int coordinates) { return 2 + coordinates; }

// What a connection received up to the peer's close: the bytes as they came off
// the socket (before decoding rewrote them) and the number of records decoded.
struct Received {
    std::vector<unsigned char> bytes;
    int records;
    bool closed;
    std::string error;
};

void keepBytes(void* context, const unsigned char* bytes, int32_t count) {
    std::vector<unsigned char>* kept = static_cast<std::vector<unsigned char>*>(context);
    kept->insert(kept->end(), bytes, bytes + count);
}

// Serves one connection to its end, as a receiver's per-connection thread does.
Received receiveUntilClosed(SimProtocol& connection) {
    Received received;
    received.records = 0;
    received.closed = false;
    connection.observeRawBytes(keepBytes, &received.bytes);
    Clock::time_point deadline = deadlineIn(4 * kWaitMs);
    try {
        while (Clock::now() < deadline) {
            if (connection.receiveData() != 0) {
                ++received.records;
            } else if (connection.peerClosed() || connection.desynchronised()) {
                break;
            } else {
                connection.waitForData(100);
            }
        }
    } catch (NetworkException* exception) {
        received.error = exception->getMessage();
        delete exception;
    }
    received.closed = connection.peerClosed();
    connection.observeRawBytes(0, 0);
    return received;
}

void expectWhole(const Received& received, const std::vector<unsigned char>& sent, int records) {
    EXPECT_EQ("", received.error);
    EXPECT_TRUE(received.closed);
    EXPECT_EQ(records, received.records);
    EXPECT_EQ(sent.size(), received.bytes.size());
    EXPECT_TRUE(sent == received.bytes) << "the bytes differ";
}

class Listening : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(listener.open(kLoopback, 0, 16)) << listener.getLastError();
    }

    WinsockSession session;
    SimListener listener;
};

TEST_F(Listening, ReadsBackThePortItWasGivenAndPrintsNothing) {
    EXPECT_TRUE(listener.isOpen());
    EXPECT_NE(0, listener.port());
    EXPECT_EQ(0, listener.getLastError());
    StdoutCapture out;
    RawSocket client = connectedTo(listener.port());
    SimProtocol connection(65535);
    SimPeer peer = {0, 0};
    ASSERT_EQ(0, acceptWithin(listener, connection, &peer));
    EXPECT_EQ("", out.text());
    EXPECT_EQ(INADDR_LOOPBACK, peer.address);
    EXPECT_EQ(portOf(client.get()), peer.port);
    char text[22];
    SimPeer widest = {0xFFFFFFFFu, 65535};
    widest.format(text, sizeof text);
    EXPECT_STREQ("255.255.255.255:65535", text);
    connection.closeConnection();

    listener.close();
    EXPECT_FALSE(listener.isOpen());
    EXPECT_EQ(0, listener.port());
    EXPECT_FALSE(listener.waitForConnection(0));
}

TEST_F(Listening, WaitReturnsAfterItsTimeoutWhenNobodyConnects) {
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(listener.waitForConnection(100));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));  // it waited, no busy return
    SimProtocol connection(65535);
    EXPECT_EQ(10035, listener.acceptInto(connection, 0));
    EXPECT_EQ(10035, listener.getLastError());
    EXPECT_EQ(INVALID_SOCKET, connection.getConnectedSocket());
    EXPECT_EQ(0, listener.takeAcceptFailures().count);  // nothing waiting is no failure
}

TEST_F(Listening, ConnectionsBackToBackAllArriveWhole) {
    const int kRuns = 25;
    for (int run = 0; run < kRuns; ++run) {
        std::vector<unsigned char> sent = simulationStream(run, 30 + run);
        SimProtocol client(65535);
        ASSERT_TRUE(client.connectToServer(SOCK_STREAM, "127.0.0.1", listener.port()));
        sendBytes(client.getConnectedSocket(), sent);
        client.closeConnection();

        SimProtocol connection(65535);
        ASSERT_EQ(0, acceptWithin(listener, connection)) << "run " << run;
        expectWhole(receiveUntilClosed(connection), sent, recordCountOf(30 + run));
        connection.closeConnection();
    }
    EXPECT_TRUE(listener.isOpen());
}

// One thread per accepted connection, as a receiver serving simulations side by
// side would run them.
TEST_F(Listening, ConnectionsSideBySideAllArriveWhole) {
    const int kClients = 8;
    const int kCoordinates = 400;
    std::vector<std::vector<unsigned char>> streams;
    for (int id = 0; id < kClients; ++id) streams.push_back(simulationStream(id, kCoordinates));

    // Each client sends in slices, so that the connections interleave; it reports
    // its local port, by which its connection is found on the server's side.
    const int port = listener.port();
    std::vector<std::future<int>> clients;
    for (int id = 0; id < kClients; ++id) {
        const std::vector<unsigned char>* stream = &streams[id];
        clients.push_back(std::async(std::launch::async, [stream, port] {
            RawSocket socket = connectedTo(port);
            const size_t kSlice = 1000;
            for (size_t at = 0; at < stream->size(); at += kSlice) {
                size_t end = std::min(stream->size(), at + kSlice);
                sendBytes(socket.get(),
                          std::vector<unsigned char>(stream->begin() + at, stream->begin() + end));
                std::this_thread::yield();
            }
            return portOf(socket.get());
        }));
    }

    std::vector<std::unique_ptr<SimProtocol>> connections;
    std::vector<SimPeer> peers(kClients);
    std::vector<std::future<Received>> servers;
    for (int i = 0; i < kClients; ++i) {
        connections.emplace_back(new SimProtocol(65535));
        SimProtocol* connection = connections.back().get();
        ASSERT_EQ(0, acceptWithin(listener, *connection, &peers[i])) << "connection " << i;
        servers.push_back(std::async(std::launch::async,
                                     [connection] { return receiveUntilClosed(*connection); }));
    }
    std::map<int, int> clientByPort;
    for (int id = 0; id < kClients; ++id) clientByPort[clients[id].get()] = id;
    for (int i = 0; i < kClients; ++i) {
        Received received = servers[i].get();
        ASSERT_EQ(1u, clientByPort.count(peers[i].port)) << "unknown peer port " << peers[i].port;
        SCOPED_TRACE(testing::Message() << "client " << clientByPort[peers[i].port]);
        expectWhole(received, streams[clientByPort[peers[i].port]], recordCountOf(kCoordinates));
        connections[i]->closeConnection();
    }
}

struct DepartureCase {
    const char* name;
    bool reset;
};

class QuickDeparture : public Listening, public testing::WithParamInterface<DepartureCase> {};

// A port scan or a client that gave up: its connection may be accepted, but it is
// no run and the listener goes on.
TEST_P(QuickDeparture, ListenerSurvivesAClientThatConnectsAndClosesAtOnce) {
    {
        RawSocket gone = connectedTo(listener.port());
        if (GetParam().reset) {
            gone.resetAndClose();
        } else {
            gone.close();
        }
    }
    ASSERT_TRUE(listener.waitForConnection(kWaitMs));
    SimProtocol first(65535);
    int32_t code = listener.acceptInto(first, 0);
    // Wine refuses the accept of a client that reset with 10057, Linux accepts it.
    EXPECT_THAT(code, testing::AnyOf(0, 10035, 10053, 10054, 10057));
    if (code == 0) {
        Received leftovers = receiveUntilClosed(first);
        EXPECT_EQ(0, leftovers.records);
        EXPECT_TRUE(leftovers.bytes.empty());
        first.closeConnection();
    }
    EXPECT_EQ(0, listener.takeAcceptFailures().count);

    std::vector<unsigned char> sent = simulationStream(1, 20);
    RawSocket real = connectedTo(listener.port());
    sendBytes(real.get(), sent);
    real.close();
    SimProtocol second(65535);
    ASSERT_EQ(0, acceptWithin(listener, second));
    expectWhole(receiveUntilClosed(second), sent, recordCountOf(20));
    second.closeConnection();
}

INSTANTIATE_TEST_SUITE_P(Departures, QuickDeparture,
                         testing::Values(DepartureCase{"orderly", false},
                                         DepartureCase{"reset", true}),
                         [](const testing::TestParamInfo<DepartureCase>& info) {
                             return std::string(info.param.name);
                         });

// A receiver at its bound stops accepting. The clients past it are connected
// by the system and may send; nothing of theirs is lost or reset, and each
// is served whole once a slot frees.
TEST_F(Listening, ConnectionsPastTheBoundWaitInTheBacklog) {
    const int kClients = 4;
    const int kBound = 2;
    std::vector<std::vector<unsigned char>> streams;
    std::vector<RawSocket> clients;
    for (int id = 0; id < kClients; ++id) {
        streams.push_back(simulationStream(id, 25));
        clients.push_back(connectedTo(listener.port()));
        sendBytes(clients.back().get(), streams.back());
    }
    std::map<int, int> clientByPort;
    for (int id = 0; id < kClients; ++id) clientByPort[portOf(clients[id].get())] = id;

    std::vector<std::unique_ptr<SimProtocol>> served;
    std::vector<int> servedClients;
    for (int slot = 0; slot < kBound; ++slot) {
        served.emplace_back(new SimProtocol(65535));
        SimPeer peer = {0, 0};
        ASSERT_EQ(0, acceptWithin(listener, *served.back(), &peer));
        servedClients.push_back(clientByPort[peer.port]);
    }
    // The others are still waiting, and still connected: each can go on sending.
    EXPECT_TRUE(listener.waitForConnection(kWaitMs));
    std::vector<unsigned char> tail = messageOf(exampleCoordinate());
    for (int id = 0; id < kClients; ++id) {
        sendBytes(clients[id].get(), tail);
        streams[id].insert(streams[id].end(), tail.begin(), tail.end());
        clients[id].close();
    }

    // Each finished connection frees the slot for the next one waiting.
    for (size_t next = 0; next < served.size(); ++next) {
        SCOPED_TRACE(testing::Message() << "client " << servedClients[next]);
        expectWhole(receiveUntilClosed(*served[next]), streams[servedClients[next]],
                    recordCountOf(26));
        served[next]->closeConnection();
        if (served.size() < static_cast<size_t>(kClients)) {
            served.emplace_back(new SimProtocol(65535));
            SimPeer peer = {0, 0};
            ASSERT_EQ(0, acceptWithin(listener, *served.back(), &peer));
            servedClients.push_back(clientByPort[peer.port]);
        }
    }
    EXPECT_EQ(static_cast<size_t>(kClients), served.size());
    EXPECT_FALSE(listener.waitForConnection(0));
}

TEST(ListenerOpen, FailsAtAPortInUseWithItsCodeAndCanOpenAgain) {
    WinsockSession session;
    RawSocket blocker = listeningSocket();
    SimListener listener;
    StdoutCapture out;
    EXPECT_FALSE(listener.open(kLoopback, portOf(blocker.get()), 4));
    EXPECT_EQ(10048, listener.getLastError());
    EXPECT_FALSE(listener.isOpen());
    EXPECT_EQ(0, listener.port());
    EXPECT_EQ("", out.text());
    ASSERT_TRUE(listener.open(kLoopback, 0, 4));
    EXPECT_EQ(0, listener.getLastError());
    EXPECT_NE(0, listener.port());
}

TEST(ListenerOpen, FailsAtAnAddressNotOfThisHost) {
    SimListener listener;
    EXPECT_FALSE(listener.open(htonl(0xC0000201u), 0, 4));  // 192.0.2.1, documentation range
    EXPECT_EQ(10049, listener.getLastError());
    EXPECT_FALSE(listener.isOpen());
}

// A receiver reports accept failures once per interval: they are counted, with
// the last code, and nothing is printed per attempt.
TEST(ListenerFailures, AcceptFailuresAreCountedUntilTakenAndNeverPrinted) {
    SimListener listener;
    SimProtocol connection(65535);
    StdoutCapture out;
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(10038, listener.acceptInto(connection, 0));
    }
    EXPECT_EQ("", out.text());
    EXPECT_EQ(10038, listener.getLastError());
    AcceptFailures failures = listener.takeAcceptFailures();
    EXPECT_EQ(3, failures.count);
    EXPECT_EQ(10038, failures.lastCode);
    failures = listener.takeAcceptFailures();
    EXPECT_EQ(0, failures.count);
    EXPECT_EQ(0, failures.lastCode);
    EXPECT_EQ(INVALID_SOCKET, connection.getConnectedSocket());
}

// The same checks on a connection that listenForClient accepted and on one that
// the listener handed over: the adopted one must not differ in any code.
enum class Origin { kListenForClient, kListener };

class AcceptedConnection : public testing::TestWithParam<Origin> {
protected:
    AcceptedConnection() : server(65535) {}

    void SetUp() override {
        StdoutCapture quiet;
        if (GetParam() == Origin::kListener) {
            ASSERT_TRUE(listener.open(kLoopback, 0, 4));
            peer = connectedTo(listener.port());
            ASSERT_EQ(0, acceptWithin(listener, server));
        } else {
            ASSERT_FALSE(server.listenForClient(SOCK_STREAM, kLoopback, 0, 1));
            peer = connectedTo(server.localPort());
            Clock::time_point deadline = deadlineIn(kWaitMs);
            bool accepted = false;
            while (!accepted && Clock::now() < deadline) {
                server.waitForData(100);
                accepted = server.listenForClient(SOCK_STREAM, kLoopback, 0, 1);
            }
            ASSERT_TRUE(accepted);
        }
        quiet.text();
    }

    void TearDown() override { server.closeConnection(); }

    WinsockSession session;
    SimListener listener;
    SimProtocol server;
    RawSocket peer;
};

TEST_P(AcceptedConnection, IsNonBlockingWithNoDelayAndDoneWithSetUp) {
    EXPECT_EQ(0, server.getLastError());
    EXPECT_FALSE(server.isFirstUse());
    int value = 0;
    int length = sizeof value;
    ASSERT_EQ(0, winsock::getsockopt(server.getConnectedSocket(), IPPROTO_TCP, TCP_NODELAY,
                                     reinterpret_cast<char*>(&value), &length));
    EXPECT_NE(0, value);

    std::future<SimData*> receive =
        std::async(std::launch::async, [this] { return server.receiveData(); });
    bool returnedAtOnce =
        receive.wait_for(std::chrono::milliseconds(kWaitMs)) == std::future_status::ready;
    // A blocked receive is freed by data, so the test ends either way.
    if (!returnedAtOnce) sendBytes(peer.get(), exampleCoordinateMessage());
    EXPECT_TRUE(returnedAtOnce);
    EXPECT_EQ(nullptr, receive.get());

    StdoutCapture out;
    EXPECT_FALSE(server.listenForClient(SOCK_STREAM, kLoopback, 0, 1));
    EXPECT_EQ("", out.text());
    EXPECT_EQ(10038, server.getLastError());
}

TEST_P(AcceptedConnection, CarriesRecordsBothWays) {
    sendBytes(peer.get(), exampleCoordinateMessage());
    ASSERT_TRUE(server.waitForData(kWaitMs));
    SimData* record = server.receiveData();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(exampleCoordinateMessage(), messageOf(record));
    ObjectInitializationData object = exampleObject();
    EXPECT_EQ(156, server.sendData(&object));
    EXPECT_EQ(messageOf(exampleObject()), receiveBytes(peer.get(), 156));
}

TEST_P(AcceptedConnection, PeerResetFailsReceiveAndSendWith10054) {
    peer.resetAndClose();
    ASSERT_TRUE(server.waitForData(kWaitMs));
    NetworkException* caught = 0;
    try {
        EXPECT_EQ(nullptr, server.receiveData());
    } catch (NetworkException* exception) {
        caught = exception;
    }
    if (wenlox::test::kWindowsBuild) {
        // Wine's recv returns 0 for a reset that arrived before the call.
        if (caught == 0) {
            EXPECT_TRUE(server.peerClosed());
        }
    } else {
        ASSERT_NE(nullptr, caught);
    }
    if (caught != 0) {
        EXPECT_STREQ("error in receiving data (Connection reset by peer.)\n", caught->getMessage());
        delete caught;
    }
    StdoutCapture out;
    CoordinateData record = exampleCoordinate();
    EXPECT_EQ(0, server.sendData(&record));
    EXPECT_EQ("error in sending data (10054)\n", out.text());
}

TEST_P(AcceptedConnection, ClosedConnectionFailsWith10038) {
    server.closeConnection();
    StdoutCapture out;
    CoordinateData record = exampleCoordinate();
    EXPECT_EQ(0, server.sendData(&record));
    EXPECT_EQ("error in sending data (10038)\n", out.text());
    try {
        server.receiveData();
        ADD_FAILURE() << "no exception";
    } catch (NetworkException* exception) {
        EXPECT_STREQ("error in receiving data (socket operation on nonsocket)\n",
                     exception->getMessage());
        delete exception;
    }
}

INSTANTIATE_TEST_SUITE_P(Origins, AcceptedConnection,
                         testing::Values(Origin::kListenForClient, Origin::kListener),
                         [](const testing::TestParamInfo<Origin>& info) {
                             return std::string(
                                 info.param == Origin::kListener ? "adopted" : "listenForClient");
                         });

}  // namespace
