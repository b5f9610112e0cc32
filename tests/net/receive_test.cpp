// Cutting the received stream into records.
#include "LoopbackFixtures.h"
#include "tests/support/platform/BuildTarget.h"

namespace {

typedef ServerWithPeer Receiving;

std::vector<unsigned char> secondCoordinateMessage() {
    CoordinateData record = exampleCoordinate();
    record.time = 0x01020304;
    record.objectIndex = 9;
    return messageOf(record);
}

void expectEmpty(const SimProtocol& p) {
    EXPECT_EQ(nullptr, p.getReadPosition());
    EXPECT_EQ(p.getBuffer(), p.getWritePosition());
    EXPECT_EQ(0, p.bytesPending());
}

TEST_F(Receiving, TwoMessagesInOneReadComeOutOneByOne) {
    peerSends(concatenated({exampleCoordinateMessage(), secondCoordinateMessage()}));

    SimData* first = server.receiveData();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(40, server.bytesPending());
    EXPECT_EQ(server.getBuffer() + 40, server.getReadPosition());
#if WENLOX_RECORDS_DECODE_IN_PLACE
    EXPECT_EQ(static_cast<const void*>(server.getBuffer()), static_cast<const void*>(first));
#endif

    SimData* second = server.receiveData();
    ASSERT_NE(nullptr, second);
    expectEmpty(server);
    // The first record is still intact: no read happened in between.
    EXPECT_EQ(exampleCoordinateMessage(), messageOf(first));
    EXPECT_EQ(secondCoordinateMessage(), messageOf(second));
#if WENLOX_RECORDS_DECODE_IN_PLACE
    EXPECT_EQ(static_cast<const void*>(server.getBuffer() + 40), static_cast<const void*>(second));
#endif

    // Nothing more on the socket: null, and the state stays as it was.
    EXPECT_EQ(nullptr, server.receiveData());
    expectEmpty(server);
    EXPECT_EQ(2, server.recordsReceived());
}

TEST_F(Receiving, PartialMessageMovesToTheStartAndIsCompletedLater) {
    const std::vector<unsigned char> simulation = messageOf(exampleSimulation());
    const std::vector<unsigned char> object = messageOf(exampleObject());
    peerSends(concatenated(
        {simulation, std::vector<unsigned char>(object.begin(), object.begin() + 10)}));

    SimData* first = server.receiveData();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(simulation, messageOf(first));
    EXPECT_EQ(10, server.bytesPending());

    EXPECT_EQ(nullptr, server.receiveData());
    EXPECT_EQ(nullptr, server.getReadPosition());
    EXPECT_EQ(server.getBuffer() + 10, server.getWritePosition());
    EXPECT_EQ(10, server.bytesPending());
    EXPECT_TRUE(std::equal(object.begin(), object.begin() + 10, server.getBuffer()));

    peerSends(std::vector<unsigned char>(object.begin() + 10, object.end()));
    SimData* second = server.receiveData();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(object, messageOf(second));
    expectEmpty(server);
}

TEST_F(Receiving, ExactlyOneObjectMessageEmptiesTheState) {
    peerSends(messageOf(exampleObject()));
    SimData* record = server.receiveData();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(kObjectInitializationType, record->getType());
    EXPECT_EQ(messageOf(exampleObject()), messageOf(record));
    expectEmpty(server);
}

TEST_F(Receiving, MessageSplitByteByByteAppearsWithItsLastByte) {
    const std::vector<unsigned char> message = exampleCoordinateMessage();
    for (size_t i = 0; i + 1 < message.size(); ++i) {
        peerSends(std::vector<unsigned char>(1, message[i]));
        ASSERT_EQ(nullptr, server.receiveData()) << "after byte " << i;
        ASSERT_EQ(static_cast<int32_t>(i + 1), server.bytesPending());
        ASSERT_EQ(nullptr, server.getReadPosition());
    }
    peerSends(std::vector<unsigned char>(1, message.back()));
    SimData* record = server.receiveData();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(message, messageOf(record));
    expectEmpty(server);
}

// Every way of cutting a stream of the three messages into two sends. The
// second part is sent only once the first has been read to its last byte, so
// each cut reaches the receiver as reads of its own.
TEST_F(Receiving, EveryCutOfAStreamGivesTheSameRecords) {
    const std::vector<std::vector<unsigned char>> messages = {
        messageOf(exampleSimulation()), messageOf(exampleObject()), exampleCoordinateMessage()};
    const std::vector<unsigned char> stream = concatenated(messages);
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        const int64_t before = server.bytesReceived();
        sendBytes(peer.get(), std::vector<unsigned char>(stream.begin(), stream.begin() + cut));
        std::vector<std::vector<unsigned char>> received =
            receiveMessagesUntil(before + static_cast<int64_t>(cut));
        ASSERT_EQ(before + static_cast<int64_t>(cut), server.bytesReceived()) << "cut at " << cut;
        sendBytes(peer.get(), std::vector<unsigned char>(stream.begin() + cut, stream.end()));
        for (const std::vector<unsigned char>& message :
             receiveMessages(messages.size() - received.size()))
            received.push_back(message);
        ASSERT_EQ(messages, received) << "cut at " << cut;
        ASSERT_EQ(0, server.bytesPending());
    }
    EXPECT_EQ(static_cast<int64_t>((stream.size() - 1) * stream.size()), server.bytesReceived());
    EXPECT_EQ(server.bytesReceived(), server.streamOffset());
}

class BadTypeByte : public ServerWithPeer, public testing::WithParamInterface<int> {};

TEST_P(BadTypeByte, SticksAtTheHeadOfTheBuffer) {
    const std::vector<unsigned char> good = exampleCoordinateMessage();
    peerSends(concatenated(
        {good, std::vector<unsigned char>(1, static_cast<unsigned char>(GetParam())), good}));
    ASSERT_NE(nullptr, server.receiveData());
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(nullptr, server.receiveData());
        EXPECT_EQ(server.getBuffer() + 40, server.getReadPosition());
        EXPECT_EQ(41, server.bytesPending());
    }
    EXPECT_TRUE(server.desynchronised());
    EXPECT_EQ(40, server.streamOffset());
    // Later data is not even read: the stuck byte is parsed again without a read.
    peerSends(good);
    EXPECT_EQ(nullptr, server.receiveData());
    EXPECT_EQ(81, server.bytesReceived());
}

INSTANTIATE_TEST_SUITE_P(Bytes, BadTypeByte, testing::Values(0, 4, 255));

TEST_F(Receiving, OrderlyCloseIsNullWithThePartialKept) {
    const std::vector<unsigned char> message = exampleCoordinateMessage();
    peerSends(std::vector<unsigned char>(message.begin(), message.begin() + 7));
    EXPECT_EQ(nullptr, server.receiveData());
    EXPECT_FALSE(server.peerClosed());
    peer.close();
    ASSERT_TRUE(server.waitForData(kWaitMs));
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(nullptr, server.receiveData());
        EXPECT_TRUE(server.peerClosed());
        EXPECT_EQ(7, server.bytesPending());
        EXPECT_EQ(server.getBuffer() + 7, server.getWritePosition());
    }
}

TEST_F(Receiving, ResetByPeerThrowsItsText) {
    peer.resetAndClose();
    ASSERT_TRUE(server.waitForData(kWaitMs));
    NetworkException* caught = 0;
    SimData* record = 0;
    try {
        record = server.receiveData();
        EXPECT_EQ(nullptr, record);
    } catch (NetworkException* exception) {
        caught = exception;
    }
    // Wine's recv returns 0 for a reset that arrived before the call.
    if (wenlox::test::kWindowsBuild && caught == 0) {
        EXPECT_EQ(nullptr, record);
        EXPECT_TRUE(server.peerClosed());
        return;
    }
    ASSERT_NE(nullptr, caught);
    EXPECT_STREQ("error in receiving data (Connection reset by peer.)\n", caught->getMessage());
    delete caught;
    expectEmpty(server);
    // Windows keeps failing on a reset socket; so does this connection.
    try {
        server.receiveData();
        ADD_FAILURE() << "a second receive after the reset did not throw";
    } catch (NetworkException* again) {
        EXPECT_STREQ("error in receiving data (Connection reset by peer.)\n", again->getMessage());
        delete again;
    }
}

TEST(ReceiveWithoutSocket, ThrowsNotASocketAndKeepsTheState) {
    SimProtocol never(65535);
    for (int call = 0; call < 2; ++call) {
        try {
            never.receiveData();
            ADD_FAILURE() << "no exception";
        } catch (NetworkException* exception) {
            EXPECT_STREQ("error in receiving data (socket operation on nonsocket)\n",
                         exception->getMessage());
            delete exception;
        }
        expectEmpty(never);
    }
}

struct Recording {
    std::vector<std::vector<unsigned char>> chunks;
    static void observe(void* context, const unsigned char* bytes, int32_t count) {
        static_cast<Recording*>(context)->chunks.push_back(bytesOf(bytes, count));
    }
};

TEST_F(Receiving, ObserverSeesEachReadBeforeDecoding) {
    Recording recording;
    server.observeRawBytes(&Recording::observe, &recording);
    const std::vector<unsigned char> first = concatenated({exampleCoordinateMessage(), {3, 1, 2}});
    peerSends(first);
    ASSERT_NE(nullptr, server.receiveData());
    EXPECT_EQ(nullptr, server.receiveData());
    const std::vector<unsigned char> message = exampleCoordinateMessage();
    const std::vector<unsigned char> rest(message.begin() + 3, message.end());
    peerSends(rest);
    ASSERT_NE(nullptr, server.receiveData());
    EXPECT_EQ((std::vector<std::vector<unsigned char>>{first, rest}), recording.chunks);
    EXPECT_EQ(80, server.bytesReceived());
    EXPECT_EQ(2, server.recordsReceived());
    EXPECT_EQ(80, server.streamOffset());
}

// A buffer shorter than a message can never complete it; receiving must stay
// inside the buffer and hand out nothing.
TEST(SmallBuffer, NeverWritesPastItsEnd) {
    WinsockSession session;
    SimProtocol server(100);
    RawSocket peer = acceptRawPeer(server);
    ASSERT_TRUE(peer.valid());
    sendBytes(peer.get(), messageOf(exampleObject()));
    ASSERT_TRUE(server.waitForData(kWaitMs));
    for (int call = 0; call < 4; ++call) EXPECT_EQ(nullptr, server.receiveData());
    EXPECT_EQ(100, server.bytesPending());
    EXPECT_FALSE(server.peerClosed());
    server.closeConnection();
}

}  // namespace
