// wenlox-recv facing hostile senders: whatever a connection delivers, the
// tool reports how its stream broke and goes on to wait for the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/fuzz/SeedStreams.h"
#include "tests/support/RawSocket.h"
#include "tests/support/WatchedText.h"
#include "tests/support/platform/BuildTarget.h"
#include "tools/recv/RecvCommand.h"

using namespace wenlox::tools;

namespace {

using seeds::Bytes;
using namespace std::chrono_literals;

// wenlox-recv's run on a free loopback port in a thread of its own.
class RecvUnderTest {
public:
    RecvUnderTest() {
        RecvOptions options;
        options.bindAddress = "127.0.0.1";
        options.port = 0;
        options.format = OutputFormat::none;
        std::future<int> boundPort = bound.get_future();
        runner = std::thread([this, options] {
            exitStatus = runRecv(
                options, out, status, [this] { return stop.load(); },
                [this](int port) { announceBound(port); });
        });
        if (boundPort.wait_for(10s) == std::future_status::ready) port = boundPort.get();
    }
    ~RecvUnderTest() {
        stop = true;
        runner.join();
    }

    int port = 0;
    wenlox::test::WatchedText out;     // summaries (format none)
    wenlox::test::WatchedText status;  // listening and accepted lines
    int exitStatus = -1;

    // Sends `stream` over a new connection and closes it (or resets it); returns the
    // summary of that connection, the nth since the start.
    std::string deliver(const Bytes& stream, int connectionNumber, bool reset = false) {
        // The transport stops listening once it accepts, so the tool listens anew after
        // each connection; it says so when it is ready.
        EXPECT_TRUE(connectionNumber == 1 || status.waitFor("waiting for the next simulation on",
                                                            connectionNumber - 1, 10s));
        wenlox::test::WinsockSession session;
        wenlox::test::RawSocket client = wenlox::test::RawSocket::connectTo(port);
        EXPECT_TRUE(client.valid());
        EXPECT_TRUE(client.sendAll(stream.data(), stream.size()));
        // Let the tool take the bytes before a reset can discard them.
        if (reset)
            status.waitFor("connection " + std::to_string(connectionNumber) + " accepted", 1, 10s);
        reset ? client.resetAndClose() : client.close();
        const std::string heading = "connection " + std::to_string(connectionNumber) + ": ";
        EXPECT_TRUE(out.waitFor(" bytes\n", connectionNumber, 10s)) << out.text();
        const std::string text = out.text();
        const size_t at = text.find(heading);
        if (at == std::string::npos) return std::string();
        return text.substr(at, text.find('\n', at) - at);
    }

private:
    // The tool reports its port each time it listens anew, after every
    // connection; the first report is the one awaited. Runs on the tool's thread.
    void announceBound(int boundPort) {
        if (boundAnnounced) return;
        boundAnnounced = true;
        bound.set_value(boundPort);
    }

    std::atomic<bool> stop{false};
    std::promise<int> bound;
    bool boundAnnounced = false;
    std::thread runner;
};

Bytes randomBytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(generator());
    return bytes;
}

Bytes validStartThenGarbage() {
    Bytes stream = seeds::runStream(1, 1);  // 60 + 156 + 40 bytes
    seeds::append(stream, Bytes{0, 9, 200, 3, 3, 3});
    return stream;
}

Bytes firstBytesOfARun(size_t count) {
    Bytes stream = seeds::runStream(1, 1);
    stream.resize(count);
    return stream;
}

struct HostileCase {
    const char* name;
    Bytes stream;
    bool reset;
    const char* report;
    // Under Wine a recv that starts after the peer's reset gets the 0 of an
    // orderly close (real Windows and Linux report the reset), so there a reset
    // may show as what the close leaves behind.
    const char* reportUnderWine = nullptr;
};

const bool kUnderWine = wenlox::test::kWindowsBuild;

class RecvHostileStream : public ::testing::TestWithParam<HostileCase> {};

TEST_P(RecvHostileStream, IsReportedAndTheNextConnectionIsServed) {
    RecvUnderTest recv;
    ASSERT_NE(0, recv.port);
    const HostileCase& hostile = GetParam();
    const std::string report = recv.deliver(hostile.stream, 1, hostile.reset);
    if (!kUnderWine || hostile.reportUnderWine == nullptr ||
        report != "connection 1: " + std::string(hostile.reportUnderWine)) {
        EXPECT_EQ("connection 1: " + std::string(hostile.report), report);
    }
    EXPECT_EQ("connection 2: the sender closed the connection",
              recv.deliver(seeds::runStream(2, 3), 2));
    EXPECT_NE(std::string::npos,
              recv.out.text().find("records: 1 simulation, 2 object, 6 coordinate (9 in all)"));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RecvHostileStream,
    ::testing::Values(
        HostileCase{
            "RandomBytes",
            [] {
                Bytes bytes = randomBytes(4096, 7);
                bytes[0] = 0xee;
                return bytes;
            }(),
            false,
            "the stream lost its framing at offset 0: 0xee is no record type (4096 bytes held)"},
        HostileCase{
            "ValidStartThenGarbage", validStartThenGarbage(), false,
            "the stream lost its framing at offset 256: 0x00 is no record type (6 bytes held)"},
        HostileCase{"ResetInsideAMessage", firstBytesOfARun(100), true,
                    "error in receiving data (Connection reset by peer.) (40 bytes of a cut "
                    "message at offset 60 lost)",
                    "the stream ended inside a message at offset 60 (40 bytes held of a 156-byte "
                    "message)"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// One connection per cut of a short run's stream, all served by one tool.
TEST(RecvCutStream, EveryCutIsReportedAndServingGoesOn) {
    RecvUnderTest recv;
    ASSERT_NE(0, recv.port);
    const Bytes whole = seeds::runStream(1, 2);
    const std::vector<size_t> boundaries = {60, 216, 256, 296};
    int connection = 0;
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string summary =
            recv.deliver(Bytes(whole.begin(), whole.begin() + cut), ++connection);
        const bool atBoundary =
            std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        if (atBoundary) {
            EXPECT_EQ(
                "connection " + std::to_string(connection) + ": the sender closed the connection",
                summary);
        } else {
            size_t start = 0;
            for (size_t boundary : boundaries)
                if (boundary < cut) start = boundary;
            const size_t held = cut - start;
            const std::string expected = "connection " + std::to_string(connection) +
                                         ": the stream ended inside a message at offset " +
                                         std::to_string(start) + " (" + std::to_string(held) +
                                         (held == 1 ? " byte" : " bytes") + " held of a ";
            EXPECT_EQ(expected, summary.substr(0, expected.size()));
        }
        if (testing::Test::HasFailure()) break;
    }
    EXPECT_EQ("connection " + std::to_string(connection + 1) + ": the sender closed the connection",
              recv.deliver(whole, connection + 1));
}

}  // namespace
