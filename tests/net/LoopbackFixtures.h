// The transport's suites: record messages, and a server-role connection with a
// raw loopback peer (the peers themselves live in tests/support).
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
#include "tests/support/LoopbackPeers.h"

using wenlox::test::acceptedFrom;
using wenlox::test::acceptRawPeer;
using wenlox::test::boundSocket;
using wenlox::test::ClientWithRawPeer;
using wenlox::test::connectedTo;
using wenlox::test::kWaitMs;
using wenlox::test::listeningSocket;
using wenlox::test::loopbackAddress;
using wenlox::test::portOf;
using wenlox::test::RawSocket;
using wenlox::test::receiveBytes;
using wenlox::test::sendBytes;
using wenlox::test::StdoutCapture;
using wenlox::test::unusedPort;
using wenlox::test::WinsockSession;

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

// A server-role connection with a raw client already accepted.
class ServerWithPeer : public testing::Test {
protected:
    ServerWithPeer() : server(65535) {}

    void SetUp() override {
        peer = acceptRawPeer(server);
        ASSERT_TRUE(peer.valid());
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
