// Sending records: whole messages or nothing, and the line of a failed send.
#include <atomic>
#include <thread>

#include "LoopbackFixtures.h"

namespace {

struct SentRecord {
    const char* name;
    std::vector<unsigned char> message;
    int32_t (*send)(SimProtocol&);
};

int32_t sendSimulation(SimProtocol& p) {
    SimInitializationData record = exampleSimulation();
    return p.sendData(&record);
}
int32_t sendObject(SimProtocol& p) {
    ObjectInitializationData record = exampleObject();
    return p.sendData(&record);
}
int32_t sendCoordinate(SimProtocol& p) {
    CoordinateData record = exampleCoordinate();
    return p.sendData(&record);
}

class SendEachRecord : public testing::TestWithParam<SentRecord> {};

TEST_P(SendEachRecord, ExactlyItsMessageLeaves) {
    WinsockSession session;
    ClientWithRawPeer connection;
    ASSERT_TRUE(connection.connected);
    StdoutCapture out;
    EXPECT_EQ(static_cast<int32_t>(GetParam().message.size()), GetParam().send(connection.client));
    connection.client.closeConnection();
    EXPECT_EQ("", out.text());
    EXPECT_EQ(GetParam().message, receiveBytes(connection.accepted.get(), 1000));
    EXPECT_EQ(0, connection.client.getLastError());
}

INSTANTIATE_TEST_SUITE_P(
    Records, SendEachRecord,
    testing::Values(SentRecord{"simulation", messageOf(exampleSimulation()), sendSimulation},
                    SentRecord{"object", messageOf(exampleObject()), sendObject},
                    SentRecord{"coordinate", exampleCoordinateMessage(), sendCoordinate}),
    [](const testing::TestParamInfo<SentRecord>& info) { return std::string(info.param.name); });

TEST(SendWithoutSocket, EachRecordPrintsNotASocketAndLeavesLastError) {
    WinsockSession session;
    RawSocket listener = listeningSocket();
    SimProtocol never(65535);
    SimProtocol closed(65535);
    ASSERT_TRUE(closed.connectToServer(SOCK_STREAM, "127.0.0.1", portOf(listener.get())));
    closed.closeConnection();
    SimProtocol refused(65535);
    StdoutCapture refusal;
    ASSERT_FALSE(refused.connectToServer(SOCK_STREAM, "127.0.0.1", unusedPort()));
    refusal.text();

    SimProtocol* objects[] = {&never, &closed, &refused};
    for (SimProtocol* object : objects) {
        int32_t lastError = object->getLastError();
        StdoutCapture out;
        EXPECT_EQ(0, sendCoordinate(*object));
        EXPECT_EQ(0, sendObject(*object));
        EXPECT_EQ("error in sending data (10038)\nerror in sending data (10038)\n", out.text());
        EXPECT_EQ(lastError, object->getLastError());
    }
}

struct PeerDeparture {
    const char* name;
    bool reset;
};

class PeerGone : public testing::TestWithParam<PeerDeparture> {};

// Without care the first failing send raises SIGPIPE and ends the process.
TEST_P(PeerGone, SendsFailWithResetAndKeepTrying) {
    WinsockSession session;
    ClientWithRawPeer connection;
    ASSERT_TRUE(connection.connected);
    SimProtocol& client = connection.client;
    if (GetParam().reset)
        connection.accepted.resetAndClose();
    else
        connection.accepted.close();
    StdoutCapture out;
    // Sends succeed until the peer's reset has come back; wait for that.
    int32_t result = 40;
    const std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (result != 0 && std::chrono::steady_clock::now() < deadline) {
        result = sendCoordinate(client);
        if (result != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, sendCoordinate(client));
    std::string lines = out.text();
    const std::string failure = "error in sending data (10054)\n";
    ASSERT_GE(lines.size(), 2 * failure.size());
    EXPECT_EQ(failure + failure, lines.substr(lines.size() - 2 * failure.size())) << lines;
    client.closeConnection();
}

INSTANTIATE_TEST_SUITE_P(Departures, PeerGone,
                         testing::Values(PeerDeparture{"orderly", false},
                                         PeerDeparture{"reset", true}),
                         [](const testing::TestParamInfo<PeerDeparture>& info) {
                             return std::string(info.param.name);
                         });

// The server role's socket is non-blocking: when the peer stops reading, sends
// fill its buffers and one finally takes only part of a message. That part must
// be completed, or the stream is cut mid-message.
TEST_F(ServerWithPeer, FullSocketLeavesOnlyWholeMessagesOnTheStream) {
    const std::vector<unsigned char> message = messageOf(exampleObject());
    std::atomic<bool> senderStalled(false);
    std::vector<unsigned char> received;
    // The reader starts once the sender has filled every buffer: the server's socket
    // is no longer writable (or the sender gave up first).
    const SOCKET serverSocket = server.getConnectedSocket();
    std::thread reader([&] {
        const std::chrono::steady_clock::time_point deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!senderStalled &&
               winsock::waitUntilReady(serverSocket, winsock::kWritable, 0) == 1 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        received = receiveBytes(peer.get(), static_cast<size_t>(-1), kWaitMs);
    });
    StdoutCapture out;
    int64_t sent = 0;
    int failures = 0;
    const std::chrono::steady_clock::time_point stop =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int i = 0; i < 200000 && failures == 0 && std::chrono::steady_clock::now() < stop; ++i) {
        if (sendObject(server) == 156) {
            ++sent;
        } else {
            ++failures;
        }
    }
    senderStalled = true;
    server.closeConnection();
    reader.join();
    EXPECT_EQ(failures == 0 ? "" : "error in sending data (10035)\n", out.text());
    ASSERT_EQ(static_cast<size_t>(sent) * message.size(), received.size());
    for (size_t offset = 0; offset < received.size(); offset += message.size()) {
        ASSERT_TRUE(std::equal(message.begin(), message.end(), received.begin() + offset))
            << "message at offset " << offset;
    }
}

}  // namespace
