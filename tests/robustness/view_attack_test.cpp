// wenlox-recv with its live view and its Foxglove feed under attack on loopback:
// floods of simulation and object records with no client, on either port a
// client that never reads, thousands of half-sent HTTP requests and the
// process's descriptors used up, inputs that are no recording, and --realtime
// factors beyond reason. Every attack is bounded in bytes, connections and time, and
// asserts its bound: peak resident memory, descriptors, the time a stream takes
// beside the attack, and the time the tool takes to stop once Ctrl-C asks it to.
// The figures are recorded as test properties, so a run's report shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessResources.h"
#include "records/WireFormat.h"
#include "tests/fuzz/SeedStreams.h"
#include "tests/robustness/platform/AttackLimits.h"
#include "tests/support/RawSocket.h"
#include "tests/support/WatchedText.h"
#include "tests/support/platform/BuildTarget.h"
#include "tools/common/RealtimeFactor.h"
#include "tools/play/Player.h"
#include "tools/recv/RecvCommand.h"

using namespace wenlox::tools;
using namespace std::chrono_literals;
using seeds::Bytes;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kMiB = 1024 * 1024;
// Every wait for an event has this long: far more than any of them takes on
// an idle machine, so that two busy cores do not make a test fail.
constexpr auto kEventDeadline = 60s;
// Ctrl-C must end the tool within a second; the assertion leaves room for a
// loaded machine, and the figure itself is recorded.
constexpr auto kStopDeadline = 10s;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WENLOX_ATTACK_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define WENLOX_ATTACK_UNDER_ASAN 1
#endif
#if defined(WENLOX_ATTACK_UNDER_ASAN)
// The sanitizer keeps freed memory in quarantine (256 MiB) and shadows what
// is in use: resident figures grow by that much whatever the tool keeps.
constexpr int64_t kSanitizerAllowance = int64_t{384} * 1024 * 1024;
#else
constexpr int64_t kSanitizerAllowance = 0;
#endif

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The highest resident memory seen while it runs, sampled from a thread.
class PeakMemory {
public:
    PeakMemory() : before_(wenlox::test::residentBytes()) {
        if (!before_) return;
        peak_ = *before_;
        sampler_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!done_) {
                if (auto now = wenlox::test::residentBytes()) peak_ = std::max(peak_, *now);
                wake_.wait_for(lock, 10ms);
            }
        });
    }
    ~PeakMemory() { finish(); }

    // Growth over the figure at construction; empty where none is known.
    std::optional<int64_t> growth() {
        finish();
        if (!before_) return std::nullopt;
        return peak_ - *before_;
    }
    std::optional<int64_t> before() const { return before_; }

private:
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (sampler_.joinable()) sampler_.join();
    }

    std::optional<int64_t> before_;
    int64_t peak_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread sampler_;
};

// wenlox-recv --view 127.0.0.1:0 --foxglove 127.0.0.1:0 --format none, in a
// thread of its own; the stop flag is what its Ctrl-C handler sets.
class ViewedRecv {
public:
    ViewedRecv() {
        RecvOptions options;
        options.port = 0;
        options.format = OutputFormat::none;
        options.view.endpoint = "127.0.0.1:0";
        options.formats.feedEndpoint = "127.0.0.1:0";
        std::promise<int> bound;
        std::future<int> boundPort = bound.get_future();
        finished_ =
            std::async(std::launch::async, [this, options, bound = std::move(bound)]() mutable {
                bool announced = false;
                return runRecv(
                    options, out, status, [this] { return stop_.load(); },
                    [&](int port) {
                        if (!announced) bound.set_value(port);
                        announced = true;
                    });
            });
        if (boundPort.wait_for(kEventDeadline) == std::future_status::ready) port = boundPort.get();
        viewPort = announcedPort("live view: http://127.0.0.1:");
        feedPort = announcedPort("foxglove feed: ws://127.0.0.1:");
    }
    ~ViewedRecv() { stopAndTimeExit(); }

    // Seconds from the stop request to the tool's return; empty when it did
    // not return within kStopDeadline.
    std::optional<double> stopAndTimeExit() {
        if (!finished_.valid()) return 0.0;
        const auto start = Clock::now();
        stop_ = true;
        if (finished_.wait_for(kStopDeadline) != std::future_status::ready) {
            finished_.wait();  // the test fails, but nothing runs on after it
            return std::nullopt;
        }
        finished_.get();
        return secondsSince(start);
    }

    // The nth connection's summary has been printed.
    bool waitForSummary(int connection) {
        return out.waitFor("connection " + std::to_string(connection) + ": ", 1, kEventDeadline);
    }

    int port = 0;
    int viewPort = 0;
    int feedPort = 0;
    wenlox::test::WatchedText out;
    wenlox::test::WatchedText status;

private:
    int announcedPort(const std::string& prefix) {
        if (!status.waitFor(prefix, 1, kEventDeadline)) return 0;
        const std::string text = status.text();
        return std::stoi(text.substr(text.find(prefix) + prefix.size()));
    }

    std::atomic<bool> stop_{false};
    std::future<int> finished_;
};

// A raw loopback client that can also read, with a deadline, and shrink its
// receive buffer first: a browser that reads nothing.
class RawClient {
public:
    bool connectTo(int port, int receiveBuffer = 0) {
        socket_ = wenlox::test::RawSocket(winsock::socket(AF_INET, SOCK_STREAM, 0));
        if (!socket_.valid()) return false;
        if (receiveBuffer > 0)
            winsock::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUF,
                                reinterpret_cast<const char*>(&receiveBuffer),
                                sizeof receiveBuffer);
        sockaddr_in address = wenlox::test::loopbackAddress(port);
        return winsock::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address),
                                sizeof address) == 0;
    }

    bool sendText(const std::string& text) {
        return socket_.sendAll(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

    // The first bytes of the answer; empty when none came before the deadline
    // (the socket is then shut down, which ends the read).
    std::string receiveSome() {
        auto read = std::async(std::launch::async, [this] {
            char buffer[256];
            const int got = winsock::recv(socket_.get(), buffer, sizeof buffer, 0);
            return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
        });
        if (read.wait_for(kEventDeadline) != std::future_status::ready)
            winsock::shutdown(socket_.get(), 2);
        return read.get();
    }

private:
    wenlox::test::WinsockSession session_;
    wenlox::test::RawSocket socket_;
};

// Sends chunks to the receive port, one after another (`chunkAt(n)` makes the
// nth), until it has sent `limit` bytes, the deadline passes, the tool closes
// the connection, or it is told to stop.
class Flood {
public:
    using ChunkMaker = std::function<Bytes(int)>;

    Flood(int port, Bytes start, ChunkMaker chunkAt, int64_t limit, std::chrono::seconds length)
        : start_(std::move(start)), chunkAt_(std::move(chunkAt)) {
        worker_ = std::thread([this, port, limit, length] {
            const auto deadline = Clock::now() + length;
            wenlox::test::WinsockSession session;
            wenlox::test::RawSocket client = wenlox::test::RawSocket::connectTo(port);
            bool open = client.valid() && client.sendAll(start_.data(), start_.size());
            for (int n = 0; open && !stop_ && sent_ < limit && Clock::now() < deadline; ++n) {
                const Bytes chunk = chunkAt_(n);
                open = client.sendAll(chunk.data(), chunk.size());
                if (open) sent_ += static_cast<int64_t>(chunk.size());
            }
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        });
    }
    ~Flood() {
        stop_ = true;
        worker_.join();
    }

    // Waits until `bytes` have gone, or the flood ended; the bytes sent.
    int64_t waitForSent(int64_t bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto deadline = Clock::now() + kEventDeadline;
        while (!ended_ && sent_ < bytes && Clock::now() < deadline)
            changed_.wait_for(lock, 5ms);  // the count moves with every send
        return sent_;
    }

private:
    Bytes start_;
    ChunkMaker chunkAt_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> sent_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::thread worker_;
};

Bytes repeated(const std::function<Bytes(int)>& message, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) seeds::append(bytes, message(i));
    return bytes;
}

Bytes objectRecords(int count) {
    return repeated(
        [](int i) {
            const std::string name = "o" + std::to_string(i);
            const std::string mesh = "mesh" + std::to_string(i) + ".stl";
            return seeds::objectMessage(static_cast<uint8_t>(i), 255, mesh.c_str(), name.c_str());
        },
        count);
}

Bytes simulationRecords(int count) {
    return repeated([](int) { return seeds::simulationMessage("flood", 5000, 255); }, count);
}

// Every object re-announced, then a step of all of them: an init and a large
// frame per round, for a browser to be sent and never read. Steps are a second
// apart, so that the view's history, ten minutes of simulated time, keeps few
// of them and what stays is the browser's own.
Bytes objectsAndSteps(int firstRound, int rounds) {
    Bytes bytes;
    for (int round = firstRound; round < firstRound + rounds; ++round) {
        seeds::append(bytes, objectRecords(256));
        seeds::append(bytes, repeated(
                                 [round](int i) {
                                     return seeds::coordinateMessage(static_cast<uint8_t>(i),
                                                                     round * 1000, 1.0f);
                                 },
                                 256));
    }
    return bytes;
}

std::string webSocketUpgrade(const std::string& path, const std::string& extraHeaders) {
    return "GET " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           extraHeaders + "\r\n";
}

// A client's text message as a WebSocket frame (masked, as a client's must be,
// with a zero key, so that the payload reads as it is).
std::string clientTextFrame(const std::string& text) {
    std::string frame = "\x81";
    if (text.size() < 126) {
        frame += static_cast<char>(0x80 | text.size());
    } else {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(text.size() >> 8);
        frame += static_cast<char>(text.size() & 0xff);
    }
    return frame + std::string(4, '\0') + text;
}

// The two ports of the web server, attacked from one table.
struct WebPort {
    const char* name;
    int ViewedRecv::*port;
    std::string upgrade;    // makes a raw client one of the port's WebSocket clients
    std::string subscribe;  // then sent, so that the port has everything to send it
};

void PrintTo(const WebPort& web, std::ostream* out) { *out << web.name; }

const WebPort kViewPort{"View", &ViewedRecv::viewPort, webSocketUpgrade("/feed", ""), ""};
// Every channel of the feed (ids 1 to 5: /tf, /scene and the wenlox channels).
const WebPort kFeedPort{
    "Feed", &ViewedRecv::feedPort,
    webSocketUpgrade("/", "Sec-WebSocket-Protocol: foxglove.websocket.v1\r\n"),
    clientTextFrame(R"({"op":"subscribe","subscriptions":[{"id":1,"channelId":1},)"
                    R"({"id":2,"channelId":2},{"id":3,"channelId":3},{"id":4,"channelId":4},)"
                    R"({"id":5,"channelId":5}]})")};
const WebPort kWebPorts[] = {kViewPort, kFeedPort};

// Makes `client` a WebSocket client of the port that reads nothing beyond the
// first bytes of the upgrade's answer.
void joinWithoutReading(RawClient& client, ViewedRecv& recv, const WebPort& web) {
    EXPECT_TRUE(client.connectTo(recv.*web.port, 4096));
    EXPECT_TRUE(client.sendText(web.upgrade));
    if (web.subscribe.empty()) return;
    EXPECT_EQ(client.receiveSome().substr(0, 12), "HTTP/1.1 101");
    EXPECT_TRUE(client.sendText(web.subscribe));
}

// What one attack left to be checked after the tool has stopped.
struct AttackOutcome {
    std::unique_ptr<Flood> flood;  // still sending while the tool is stopped
};

struct AttackCase {
    const char* name;
    std::function<AttackOutcome(ViewedRecv&)> attack;
    int64_t peakGrowthBound;  // resident bytes over the figure before the attack
};

class ViewAttack : public ::testing::TestWithParam<AttackCase> {};

TEST_P(ViewAttack, StaysWithinItsBoundsAndStopsPromptly) {
    const AttackCase& c = GetParam();
    ViewedRecv recv;
    ASSERT_NE(recv.port, 0) << recv.status.text();
    ASSERT_NE(recv.viewPort, 0) << recv.status.text();
    PeakMemory memory;
    AttackOutcome outcome = c.attack(recv);
    // Ctrl-C while the attack still runs.
    std::optional<double> stopSeconds = recv.stopAndTimeExit();
    std::optional<int64_t> growth = memory.growth();
    outcome.flood.reset();

    ASSERT_TRUE(stopSeconds.has_value()) << "the tool did not stop within the deadline";
    RecordProperty("stop_ms", static_cast<int>(*stopSeconds * 1000));
    EXPECT_LT(*stopSeconds, std::chrono::duration<double>(kStopDeadline).count());
    if (growth) {
        RecordProperty("peak_growth_mib", static_cast<int>(*growth / kMiB));
        EXPECT_LE(*growth, c.peakGrowthBound + kSanitizerAllowance)
            << "peak resident memory grew by " << *growth / kMiB << " MiB";
    }
}

AttackOutcome floodOf(ViewedRecv& recv, Bytes start, Flood::ChunkMaker chunkAt) {
    AttackOutcome outcome;
    outcome.flood = std::make_unique<Flood>(recv.port, std::move(start), std::move(chunkAt),
                                            int64_t{2048} * kMiB, 8s);
    // Long enough that memory kept per record would show by hundreds of MiB.
    const int64_t sent = outcome.flood->waitForSent(512 * kMiB);
    // On two busy cores a flood of 8 s has carried as little as 33 MiB under Wine and
    // 53 MiB beside three others under the sanitizers. 16 MiB is still hundreds of
    // thousands of records, far past what any growth per record needs to show against
    // the bound.
    EXPECT_GE(sent, 16 * kMiB) << "the flood hardly got going";
    return outcome;
}

AttackOutcome objectFlood(ViewedRecv& recv) {
    const Bytes chunk = objectRecords(10000);
    return floodOf(recv, seeds::simulationMessage("flood", 5000, 255),
                   [chunk](int) { return chunk; });
}

AttackOutcome simulationFlood(ViewedRecv& recv) {
    const Bytes chunk = simulationRecords(20000);
    return floodOf(recv, Bytes(), [chunk](int) { return chunk; });
}

// A client that opens the WebSocket of either port and never reads: it costs
// its own byte budget at most, and once it is gone the memory its queue held is
// given back.
AttackOutcome neverReadingClient(ViewedRecv& recv, const WebPort& web) {
    const std::optional<int64_t> before = wenlox::test::residentBytes();
    auto browser = std::make_unique<RawClient>();
    joinWithoutReading(*browser, recv, web);
    AttackOutcome outcome = floodOf(recv, seeds::simulationMessage("stalled", 5000, 255),
                                    [](int n) { return objectsAndSteps(n * 50, 50); });
    browser.reset();
    if (before) {
        // The view frees the queue when it sees the browser go; its own bounded
        // state (inbox, history) may stay.
        const auto deadline = Clock::now() + kEventDeadline;
        std::optional<int64_t> now = wenlox::test::residentBytes();
        while (now && *now > *before + 96 * kMiB + kSanitizerAllowance && Clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);  // polls the figure, not a guess of a time
            now = wenlox::test::residentBytes();
        }
        if (now) {
            ::testing::Test::RecordProperty("after_departure_growth_mib",
                                            static_cast<int>((*now - *before) / kMiB));
            EXPECT_LE(*now - *before, 96 * kMiB + kSanitizerAllowance)
                << "memory stayed after the browser left";
        }
    }
    return outcome;
}

// Every connection's run reaches the view: floods on several connections at
// once, for a client that never reads, stay within the bounds of one.
AttackOutcome floodsSideBySide(ViewedRecv& recv, const WebPort& web) {
    auto browser = std::make_unique<RawClient>();
    joinWithoutReading(*browser, recv, web);
    const auto rounds = [](int n) { return objectsAndSteps(n * 50, 50); };
    // Under Wine one wineserver carries every socket: the floods beside send only
    // enough to put runs of their own in the view, and leave the one measured its pace.
    const int64_t besideBytes = wenlox::test::kWindowsBuild ? 4 * kMiB : 512 * kMiB;
    std::vector<std::unique_ptr<Flood>> beside;
    for (int i = 0; i < 3; ++i)
        beside.push_back(std::make_unique<Flood>(
            recv.port, seeds::simulationMessage("beside", 5000, 255), rounds, besideBytes, 8s));
    return floodOf(recv, seeds::simulationMessage("side", 5000, 255), rounds);
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, ViewAttack,
    ::testing::Values(
        AttackCase{"ObjectFloodWithNoBrowser", objectFlood, 160 * kMiB},
        AttackCase{"SimulationFloodWithNoBrowser", simulationFlood, 160 * kMiB},
        AttackCase{"ViewClientThatNeverReads",
                   [](ViewedRecv& recv) { return neverReadingClient(recv, kViewPort); },
                   224 * kMiB},
        AttackCase{"FeedClientThatNeverReads",
                   [](ViewedRecv& recv) { return neverReadingClient(recv, kFeedPort); },
                   224 * kMiB},
        AttackCase{"FloodsSideBySideForAViewClient",
                   [](ViewedRecv& recv) { return floodsSideBySide(recv, kViewPort); }, 224 * kMiB},
        AttackCase{"FloodsSideBySideForAFeedClient",
                   [](ViewedRecv& recv) { return floodsSideBySide(recv, kFeedPort); }, 224 * kMiB}),
    [](const ::testing::TestParamInfo<AttackCase>& info) { return std::string(info.param.name); });

// A simulation's stream as the block sends it: one record per send.
double secondsToDeliver(ViewedRecv& recv, int connection) {
    const Bytes run = seeds::runStream(4, 50000);
    wenlox::test::WinsockSession session;
    wenlox::test::RawSocket client = wenlox::test::RawSocket::connectTo(recv.port);
    EXPECT_TRUE(client.valid());
    const auto start = Clock::now();
    std::size_t offset = 0;
    while (offset < run.size()) {
        const std::size_t length = static_cast<std::size_t>(wire::messageLength(run[offset]));
        EXPECT_TRUE(client.sendAll(run.data() + offset, length));
        offset += length;
    }
    client.close();
    EXPECT_TRUE(recv.waitForSummary(connection)) << recv.out.text();
    return secondsSince(start);
}

class WebPortAttack : public ::testing::TestWithParam<WebPort> {};

// Thousands of clients that send half a request to one port and wait: the port
// still answers, the server holds a bounded number of descriptors, and a
// simulation sending to the receive port meanwhile is not held up.
TEST_P(WebPortAttack, HalfSentRequestsStarveNeitherTheReceivePortNorThePort) {
    const WebPort& web = GetParam();
    // Under Wine every socket goes through the one wineserver process: a tenth of the
    // attack is still far past the view's session bound, and keeps the suite's time on
    // two busy cores within its limit.
    const std::size_t kWanted = wenlox::test::kWindowsBuild ? 2000 : 20000;
    constexpr std::size_t kLeftForTheTool = 1024;
    const std::size_t room = wenlox::test::raiseDescriptorLimit(kWanted + kLeftForTheTool);
    ASSERT_GT(room, kLeftForTheTool) << "too few descriptors for the attack";
    const std::size_t count = std::min(kWanted, room - kLeftForTheTool);
    RecordProperty("hostile_connections", static_cast<int>(count));

    ViewedRecv recv;
    ASSERT_NE(recv.port, 0) << recv.status.text();
    ASSERT_NE(recv.*web.port, 0) << recv.status.text();
    const double alone = secondsToDeliver(recv, 1);

    std::vector<std::unique_ptr<RawClient>> hostile;
    for (std::size_t i = 0; i < count; ++i) {
        auto client = std::make_unique<RawClient>();
        if (!client->connectTo(recv.*web.port)) break;
        client->sendText("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        hostile.push_back(std::move(client));
    }
    EXPECT_EQ(hostile.size(), count) << "connections to the port were refused";
    const std::optional<int64_t> descriptors = robustness::openDescriptors();

    const double besideThem = secondsToDeliver(recv, 2);
    RawClient page;
    ASSERT_TRUE(page.connectTo(recv.*web.port));
    ASSERT_TRUE(page.sendText("GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(page.receiveSome().substr(0, 9), "HTTP/1.1 ");

    RecordProperty("stream_ms_alone", static_cast<int>(alone * 1000));
    RecordProperty("stream_ms_beside_attack", static_cast<int>(besideThem * 1000));
    // The figure to hold is 1.2 times; a loaded machine moves single runs more
    // than that, so the assertion only catches a starved receive port.
    EXPECT_LT(besideThem, 4 * alone + 1.0) << alone << " s alone, " << besideThem << " s beside";
    if (descriptors) {
        // Our own clients hold one each; each port at most two per session slot.
        RecordProperty("descriptors", static_cast<int>(*descriptors));
        EXPECT_LE(*descriptors, static_cast<int64_t>(hostile.size() + 2 * 2 * 128 + 256));
    }
    EXPECT_EQ(recv.status.count("could not be accepted"), 0) << recv.status.text();
    std::optional<double> stopSeconds = recv.stopAndTimeExit();
    ASSERT_TRUE(stopSeconds.has_value());
    EXPECT_LT(*stopSeconds, std::chrono::duration<double>(kStopDeadline).count());
}

// The process's descriptors used up by clients of one port, some still in its
// backlog: the server pauses its accepts instead of retrying at once, so that
// it burns next to no processor time while it waits; once the clients go, the
// port serves again.
TEST_P(WebPortAttack, DescriptorsUsedUpCostNoProcessorTimeAndThePortServesAgain) {
    const WebPort& web = GetParam();
    ViewedRecv recv;
    ASSERT_NE(recv.*web.port, 0) << recv.status.text();
    const std::optional<int64_t> open = robustness::openDescriptors();
    if (!open || !wenlox::test::processorSeconds())
        GTEST_SKIP() << "this platform has no descriptor limit to use up";
#if defined(WENLOX_ATTACK_UNDER_ASAN)
    // The sanitizers' runtime checks whether memory is readable through a pipe of
    // its own: with every descriptor taken it reports a valid object as invalid.
    GTEST_SKIP() << "the sanitizers need descriptors of their own, which this case uses up";
#endif
    // Room for 80 connections beyond what the process holds now (each holds a
    // descriptor here and one in the tool's server): fewer than the server's
    // session slots, so that descriptors run out first and no client is let go
    // to make room before its header times out.
    const std::optional<std::size_t> before =
        wenlox::test::lowerDescriptorLimit(static_cast<std::size_t>(*open) + 160);
    ASSERT_TRUE(before.has_value());
    std::vector<std::unique_ptr<RawClient>> hostile;
    for (int i = 0; i < 1000; ++i) {
        auto client = std::make_unique<RawClient>();
        // Fails once this process (the tool's server included) has no descriptor left.
        if (!client->connectTo(recv.*web.port)) break;
        client->sendText("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        hostile.push_back(std::move(client));
    }
    ASSERT_TRUE(recv.status.waitFor("could not be accepted", 1, kEventDeadline))
        << "the descriptors were not used up: " << hostile.size() << " connections";
    // Measured while the server waits for the first half-sent header to time out.
    const auto start = Clock::now();
    const double processorBefore = *wenlox::test::processorSeconds();
    EXPECT_EQ(hostile.front()->receiveSome(), "");
    const double wall = secondsSince(start);
    const double burnt = *wenlox::test::processorSeconds() - processorBefore;
    RecordProperty("hostile_connections", static_cast<int>(hostile.size()));
    RecordProperty("processor_ms_while_used_up", static_cast<int>(burnt * 1000));
    RecordProperty("wall_ms_while_used_up", static_cast<int>(wall * 1000));
    EXPECT_LT(burnt, 0.25 * wall + 0.2) << burnt << " s of processor time in " << wall << " s";

    hostile.clear();
    wenlox::test::lowerDescriptorLimit(*before);
    // Serves again: the first connection to get an answer shows it.
    std::string answer;
    const auto deadline = Clock::now() + kEventDeadline;
    while (answer.empty() && Clock::now() < deadline) {
        RawClient page;
        if (page.connectTo(recv.*web.port) &&
            page.sendText("GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))
            answer = page.receiveSome();
    }
    EXPECT_EQ(answer.substr(0, 9), "HTTP/1.1 ");
    std::optional<double> stopSeconds = recv.stopAndTimeExit();
    ASSERT_TRUE(stopSeconds.has_value());
}

INSTANTIATE_TEST_SUITE_P(Ports, WebPortAttack, ::testing::ValuesIn(kWebPorts),
                         [](const ::testing::TestParamInfo<WebPort>& info) {
                             return std::string(info.param.name);
                         });

// Inputs that are no recording are refused at once; a large one is read in
// bounded memory.
struct InputCase {
    const char* name;
    std::function<std::string(const std::filesystem::path& scratch)> make;  // empty: skip
    int exitStatus;
    const char* error;  // in what the tool says
    int64_t peakGrowthBound;
};

class BadInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(BadInput, IsRefusedOrReadWithinBounds) {
    const InputCase& c = GetParam();
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                          ("wenlox-attack-" + std::string(c.name) + "-" +
                                           std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(scratch);
    const std::string path = c.make(scratch);
    if (path.empty()) {
        std::filesystem::remove_all(scratch);
        GTEST_SKIP() << "this platform has no such input";
    }
    RecvOptions options;
    options.inputPath = path;
    options.format = OutputFormat::none;
    std::ostringstream out;
    std::ostringstream status;
    PeakMemory memory;
    const auto start = Clock::now();
    const int exitStatus = runRecv(options, out, status, [] { return false; });
    const double seconds = secondsSince(start);
    std::optional<int64_t> growth = memory.growth();
    std::filesystem::remove_all(scratch);

    EXPECT_EQ(exitStatus, c.exitStatus) << status.str();
    EXPECT_NE(status.str().find(c.error), std::string::npos) << status.str();
    RecordProperty("read_ms", static_cast<int>(seconds * 1000));
    if (growth) {
        EXPECT_LE(*growth, c.peakGrowthBound + kSanitizerAllowance) << *growth / kMiB << " MiB";
    }
}

std::string largeRecording(const std::filesystem::path& scratch) {
    const std::string path = (scratch / "large.rec").string();
    std::ofstream file(path, std::ios::binary);
    const Bytes run = seeds::runStream(4, 50000);  // about 8 MB
    for (int i = 0; i < 16; ++i)
        file.write(reinterpret_cast<const char*>(run.data()),
                   static_cast<std::streamsize>(run.size()));
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInput,
    ::testing::Values(
        InputCase{"CharacterDevice",
                  [](const std::filesystem::path&) {
                      return std::filesystem::is_character_file("/dev/zero") ? "/dev/zero" : "";
                  },
                  1, "it is a character device, not a recording", 16 * kMiB},
        InputCase{"Folder", [](const std::filesystem::path& scratch) { return scratch.string(); },
                  1, "it is a folder, not a recording", 16 * kMiB},
        InputCase{"LargeRecording", largeRecording, 0, "", 32 * kMiB}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// Factors whose pace would be no pace at all, or whose delays would overflow
// the clock, are refused by name before anything is sent.
TEST(BadFactors, AreRefusedWithTheRange) {
    for (const char* factor : {"1e-20", "1e-300", "1e7", "0", "-1", "nan", "inf", "1e400"}) {
        const std::string flag = std::string("--realtime=") + factor;
        std::vector<std::string> words = {"wenlox-play", flag, "run.rec"};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        PlayOptions options;
        std::ostringstream out, err;
        EXPECT_EQ(
            parsePlayCommandLine(static_cast<int>(argv.size()), argv.data(), options, out, err), 1)
            << factor;
        EXPECT_NE(err.str().find(realtimeFactorProblem(factor)), std::string::npos) << err.str();
    }
}

}  // namespace
