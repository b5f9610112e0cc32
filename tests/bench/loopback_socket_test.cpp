// The floors' plain loopback sockets: what is sent arrives whole, an orderly
// close reads as 0, and every wait is bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/platform/LoopbackSocket.h"

namespace wenlox::bench {
namespace {

const int kWaitMs = 10000;

struct ConnectedPair {
    LoopbackSocket listener = LoopbackSocket::listenOnAnyPort();
    LoopbackSocket client = LoopbackSocket::connectTo(listener.localPort());
    LoopbackSocket server = listener.acceptClient(kWaitMs);
};

std::string receiveAll(LoopbackSocket& socket, size_t count) {
    std::string received;
    char chunk[4096];
    while (received.size() < count && socket.waitReadable(kWaitMs)) {
        long got = socket.receiveSome(chunk, sizeof chunk);
        if (got <= 0) break;
        received.append(chunk, static_cast<size_t>(got));
    }
    return received;
}

TEST(LoopbackSocket, ListensOnAPortOfItsOwnAndAcceptsAClient) {
    ConnectedPair pair;
    EXPECT_GT(pair.listener.localPort(), 0);
    ASSERT_TRUE(pair.server.valid());
    EXPECT_NE(pair.client.localPort(), pair.listener.localPort());
}

TEST(LoopbackSocket, BytesArriveWholeAndInOrderBothWays) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.server.valid());
    pair.client.setNoDelay(true);
    const std::string small = "forty bytes of a coordinate message....";
    const std::string large(200000, 'x');
    EXPECT_EQ(static_cast<long>(small.size()), pair.client.sendOnce(small.data(), small.size()));
    EXPECT_EQ(small, receiveAll(pair.server, small.size()));
    ASSERT_TRUE(pair.server.sendAll(large.data(), large.size()));
    EXPECT_EQ(large, receiveAll(pair.client, large.size()));
}

TEST(LoopbackSocket, ShutdownIsSeenAsAnOrderlyClose) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.server.valid());
    pair.client.shutdownSending();
    ASSERT_TRUE(pair.server.waitReadable(kWaitMs));
    char byte;
    EXPECT_EQ(0, pair.server.receiveSome(&byte, 1));
}

TEST(LoopbackSocket, WaitsEndWithoutAPeer) {
    LoopbackSocket listener = LoopbackSocket::listenOnAnyPort();
    EXPECT_FALSE(listener.acceptClient(1).valid());
    ConnectedPair pair;
    ASSERT_TRUE(pair.server.valid());
    EXPECT_FALSE(pair.server.waitReadable(1));
    pair.server.setReceiveTimeout(1);
    char byte;
    EXPECT_EQ(-1, pair.server.receiveSome(&byte, 1));
}

TEST(LoopbackSocket, ClosedSocketIsInvalidAndAMovedOneKeepsTheConnection) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.server.valid());
    LoopbackSocket moved = std::move(pair.server);
    EXPECT_FALSE(pair.server.valid());
    ASSERT_TRUE(moved.valid());
    const std::string text = "still here";
    ASSERT_TRUE(pair.client.sendAll(text.data(), text.size()));
    EXPECT_EQ(text, receiveAll(moved, text.size()));
    moved.close();
    EXPECT_FALSE(moved.valid());
}

TEST(LoopbackSocket, ConnectingToAPortNobodyListensOnThrows) {
    int port;
    {
        LoopbackSocket probe = LoopbackSocket::listenOnAnyPort();
        port = probe.localPort();
    }
    EXPECT_THROW(LoopbackSocket::connectTo(port), std::runtime_error);
}

}  // namespace
}  // namespace wenlox::bench
