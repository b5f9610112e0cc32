// The receiver serving several clients at once: simulations side by side, the bound on
// connections served, and clients that send nothing or too little.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "KnownStream.h"
#include "LoopbackReceiver.h"
#include "tests/support/RawSocket.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/common/SummaryPrinter.h"
#include "tools/recv/RecvCommand.h"

using namespace wenlox::test;
using namespace wenlox::tools;

namespace {

// What every run delivered, by its connection number, and how many were live at most.
class RunLog {
public:
    SinkMaker maker() {
        return [this](int number) { return std::make_unique<RunSink>(*this, number); };
    }

    bool waitForStarts(int count) { return starts_.waitFor(count, kPatience); }
    bool waitForEnds(int count) { return ends_.waitFor(count, kPatience); }

    // Call once the receiver has ended.
    const std::map<int, Bytes>& bytes() const { return bytes_; }
    const std::map<int, ConnectionSummary>& summaries() const { return summaries_; }
    int mostLive() const { return mostLive_; }

private:
    class RunSink : public RecordSink {
    public:
        RunSink(RunLog& log, int number) : log_(log), number_(number) {}
        void connectionStarted(int) override { log_.started(); }
        void bytesReceived(const unsigned char* bytes, int32_t count) override {
            received_.insert(received_.end(), bytes, bytes + count);
        }
        void record(const SimData&, const MessageBytes&) override {}
        void connectionEnded(const ConnectionSummary& summary) override {
            log_.ended(number_, received_, summary);
        }

    private:
        RunLog& log_;
        int number_;
        Bytes received_;
    };

    void started() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (++live_ > mostLive_) mostLive_ = live_;
        }
        starts_.add();
    }
    void ended(int number, const Bytes& bytes, const ConnectionSummary& summary) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            --live_;
            bytes_[number] = bytes;
            summaries_[number] = summary;
        }
        ends_.add();
    }

    std::mutex lock_;
    int live_ = 0;
    int mostLive_ = 0;
    std::map<int, Bytes> bytes_;
    std::map<int, ConnectionSummary> summaries_;
    EventCount starts_;
    EventCount ends_;
};

// The known stream in two parts: the announcement (simulation and objects) and the rest.
const std::size_t kAnnouncementLength = 60 + 2 * 156;

// Encoding goes through each record class's one static buffer, so the threads of a test
// share one encoded copy.
const Bytes& encodedKnownStream() {
    static const Bytes stream = knownStream();
    return stream;
}

void sendPart(RawSocket& client, std::size_t from, std::size_t to) {
    EXPECT_TRUE(client.sendAll(encodedKnownStream().data() + from, to - from));
}

// wenlox-recv's own run on a free port, in a thread of its own.
class RecvTool {
public:
    explicit RecvTool(RecvOptions options) {
        options.port = 0;
        std::future<int> boundPort = bound_.get_future();
        runner_ = std::thread([this, options] {
            exitStatus_.set_value(runRecv(
                options, out, status, [this] { return stop_.load(); },
                [this](int port) {
                    if (!announced_.exchange(true)) bound_.set_value(port);
                }));
        });
        if (boundPort.wait_for(kPatience) == std::future_status::ready) port = boundPort.get();
    }
    ~RecvTool() {
        stop_ = true;
        runner_.join();
    }
    // The exit status once the tool ended by itself; empty when it did not in time.
    std::optional<int> exitStatus() {
        std::future<int> status = exitStatus_.get_future();
        if (status.wait_for(kPatience) != std::future_status::ready) return std::nullopt;
        return status.get();
    }

    int port = 0;
    WatchedText out, status;

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> announced_{false};
    std::promise<int> bound_;
    std::promise<int> exitStatus_;
    std::thread runner_;
};

TEST(SideBySide, EightSimulationsAtOnceArriveWholeEachInItsOwnRun) {
    const int kClients = 8;
    const Bytes& stream = encodedKnownStream();
    RunLog log;
    LoopbackReceiver receiver(log.maker(), /*once=*/false);
    int port = receiver.port();
    ASSERT_NE(port, 0);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            RawSocket client = RawSocket::connectTo(port);
            ASSERT_TRUE(client.valid());
            sendPart(client, 0, kAnnouncementLength);
            // Every simulation is under way before any of them goes on.
            ASSERT_TRUE(log.waitForStarts(kClients));
            sendPart(client, kAnnouncementLength, stream.size());
        });
    }
    for (std::thread& client : clients) client.join();
    ASSERT_TRUE(log.waitForEnds(kClients));
    receiver.requestStop();
    EXPECT_EQ(receiver.finish(), 0);
    EXPECT_EQ(log.mostLive(), kClients);
    ASSERT_EQ(log.bytes().size(), static_cast<std::size_t>(kClients));
    for (const auto& [number, bytes] : log.bytes()) {
        EXPECT_EQ(bytes, stream) << "connection " << number;
        EXPECT_EQ(log.summaries().at(number).end, StreamEnd::peerClosed)
            << streamEndText(log.summaries().at(number));
        EXPECT_EQ(log.summaries().at(number).records(), kKnownStreamRecords);
    }
}

TEST(SideBySide, PastTheBoundClientsWaitConnectedAndArriveWhole) {
    RunLog log;
    LoopbackReceiver receiver(log.maker(), /*once=*/false, 0,
                              [](ListenSettings& settings) { settings.maxConnections = 2; });
    int port = receiver.port();
    ASSERT_NE(port, 0);
    std::vector<std::unique_ptr<RawSocket>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<RawSocket>(RawSocket::connectTo(port)));
        ASSERT_TRUE(clients.back()->valid());
        sendPart(*clients.back(), 0, kAnnouncementLength);
    }
    ASSERT_TRUE(log.waitForStarts(2));
    ASSERT_TRUE(receiver.status.waitFor("2 simulations are being received", 1, kPatience));
    // The two in the backlog have sent everything before they are served.
    for (int i = 3; i >= 0; --i) {
        sendPart(*clients[static_cast<std::size_t>(i)], kAnnouncementLength, knownStream().size());
        clients[static_cast<std::size_t>(i)]->close();
    }
    ASSERT_TRUE(log.waitForEnds(4));
    receiver.requestStop();
    EXPECT_EQ(receiver.finish(), 0);
    EXPECT_EQ(log.mostLive(), 2);
    ASSERT_EQ(log.bytes().size(), 4u);
    for (const auto& [number, bytes] : log.bytes()) EXPECT_EQ(bytes, knownStream()) << number;
}

TEST(SideBySide, AtAStopWhatWaitsInTheBacklogIsReadNotReset) {
    RunLog log;
    LoopbackReceiver receiver(log.maker(), /*once=*/false, 0,
                              [](ListenSettings& settings) { settings.maxConnections = 1; });
    int port = receiver.port();
    ASSERT_NE(port, 0);
    RawSocket served = RawSocket::connectTo(port);
    ASSERT_TRUE(served.valid());
    sendPart(served, 0, kAnnouncementLength);
    ASSERT_TRUE(log.waitForStarts(1));
    RawSocket waiting = RawSocket::connectTo(port);
    ASSERT_TRUE(waiting.valid());
    sendPart(waiting, 0, encodedKnownStream().size());
    waiting.close();
    receiver.requestStop();
    EXPECT_EQ(receiver.finish(), 0);
    ASSERT_EQ(log.bytes().size(), 2u);
    EXPECT_EQ(log.summaries().at(1).end, StreamEnd::interrupted);
    EXPECT_EQ(log.bytes().at(1), Bytes(encodedKnownStream().begin(),
                                       encodedKnownStream().begin() + kAnnouncementLength));
    EXPECT_EQ(log.bytes().at(2), encodedKnownStream());
    EXPECT_EQ(log.summaries().at(2).records(), kKnownStreamRecords);
}

// Where several runs can be live, every line a run prints carries its tag from its first
// line on, the summary's too, so that grep '^\[1\] ' gives a run whole.
TEST(SideBySide, EveryLineOfARunCarriesItsTagWhereSeveralCanBeLive) {
    RecvTool tool{RecvOptions()};
    int port = tool.port;
    ASSERT_NE(port, 0);
    WatchedText& out = tool.out;
    const Bytes stream = knownStream();
    RawSocket first = RawSocket::connectTo(port);
    ASSERT_TRUE(first.valid());
    ASSERT_TRUE(first.sendAll(stream.data(), 60));
    ASSERT_TRUE(out.waitFor("[1] simulation t=", 1, kPatience));
    RawSocket second = RawSocket::connectTo(port);
    ASSERT_TRUE(second.valid());
    ASSERT_TRUE(second.sendAll(stream.data(), 60));
    ASSERT_TRUE(out.waitFor("[2] simulation t=", 1, kPatience));
    ASSERT_TRUE(first.sendAll(stream.data() + 60, 156));
    ASSERT_TRUE(out.waitFor("[1] object", 1, kPatience));
    second.close();
    ASSERT_TRUE(out.waitFor("[2] connection 2: the sender closed the connection", 1, kPatience));
    // Alone now, run 1 still tags its lines.
    ASSERT_TRUE(first.sendAll(stream.data() + 216, 156));
    first.close();
    ASSERT_TRUE(out.waitFor("[1] connection 1: the sender closed the connection", 1, kPatience));
    ASSERT_TRUE(out.waitFor("[1]   records: ", 1, kPatience));
    std::istringstream lines(out.text());
    std::string run1;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.rfind("[1] ", 0) == 0 || line.rfind("[2] ", 0) == 0) << line;
        if (line.rfind("[1] ", 0) == 0) run1 += line.substr(4) + "\n";
    }
    EXPECT_EQ(run1.rfind("simulation t=", 0), 0u) << run1;
    EXPECT_NE(run1.find("\nobject     t=0.000 #1 \"arm\""), std::string::npos) << run1;
    EXPECT_NE(run1.find("\n  records: 1 simulation, 2 object"), std::string::npos) << run1;
}

// With one run at a time (--once, --max-connections 1) no line is tagged.
TEST(SideBySide, OneRunAtATimeTagsNothing) {
    for (auto choose : {+[](RecvOptions& options) { options.once = true; },
                        +[](RecvOptions& options) { options.maxConnections = 1; }}) {
        RecvOptions options;
        choose(options);
        RecvTool tool(options);
        ASSERT_NE(tool.port, 0);
        SimulationSender(tool.port).sendKnownStream();
        ASSERT_TRUE(
            tool.out.waitFor("connection 1: the sender closed the connection", 1, kPatience));
        EXPECT_EQ(tool.out.text().rfind("simulation t=", 0), 0u) << tool.out.text();
        EXPECT_EQ(tool.out.text().find("[1]"), std::string::npos) << tool.out.text();
    }
}

TEST(SideBySide, ARecordingThatCannotBeWrittenEndsTheToolWithItsError) {
    ScratchDirectory directory;
    std::filesystem::create_directory(directory.file("run-2.rec"));
    RecvOptions options;
    options.format = OutputFormat::none;
    options.recordPath = directory.file("run.rec");
    RecvTool tool(options);
    ASSERT_NE(tool.port, 0);
    SimulationSender(tool.port).sendKnownStream();
    ASSERT_TRUE(tool.out.waitFor("connection 1: the sender closed the connection", 1, kPatience));
    SimulationSender second(tool.port);
    SimInitializationData simulation = knownSimulation();
    second.send(simulation);
    EXPECT_EQ(tool.exitStatus(), 1);
    EXPECT_NE(tool.status.text().find("wenlox-recv: cannot open recording " +
                                      directory.file("run-2.rec") + ": "),
              std::string::npos)
        << tool.status.text();
    EXPECT_EQ(fileBytes(directory.file("run.rec")), encodedKnownStream());
}

// Clients that send nothing, or not a whole record, within the first-record timeout.
struct SilentCase {
    const char* name;
    std::size_t bytesSent;  // of an object message
    bool isRun;             // bytes came: it has a summary of its own
};

class SilentClients : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentClients, AreClosedAtTheirTimeoutWhileASimulationIsReceivedWhole) {
    const SilentCase& silent = GetParam();
    const int kTimeoutMs = 300;
    RunLog log;
    LoopbackReceiver receiver(log.maker(), /*once=*/false, 0, [](ListenSettings& settings) {
        settings.firstRecordTimeoutMs = kTimeoutMs;
    });
    int port = receiver.port();
    ASSERT_NE(port, 0);
    const auto connected = std::chrono::steady_clock::now();
    SimulationSender quiet(port);
    if (silent.bytesSent > 0) {
        const Bytes stream = knownStream();
        ASSERT_EQ(winsock::send(quiet.socket(), reinterpret_cast<const char*>(&stream[60]),
                                static_cast<int>(silent.bytesSent), 0),
                  static_cast<int>(silent.bytesSent));
    }
    // A simulation that starts with the silent client and pauses past the timeout after
    // its first record: the pause must not close it.
    SimulationSender slow(port);
    SimInitializationData simulation = knownSimulation();
    slow.send(simulation);
    ASSERT_TRUE(quiet.waitUntilClosedByReceiver(kPatience));
    EXPECT_GE(std::chrono::steady_clock::now() - connected, std::chrono::milliseconds(kTimeoutMs));
    ObjectInitializationData base = knownObject(0, 255, "base");
    slow.send(base);
    slow.close();
    ASSERT_TRUE(log.waitForEnds(silent.isRun ? 2 : 1));
    receiver.requestStop();
    EXPECT_EQ(receiver.finish(), 0);

    std::vector<ConnectionSummary> runs;
    for (const auto& [number, summary] : log.summaries()) runs.push_back(summary);
    ASSERT_EQ(runs.size(), silent.isRun ? 2u : 1u);
    const ConnectionSummary& simulationRun = runs.back().records() == 2 ? runs.back() : runs[0];
    EXPECT_EQ(simulationRun.end, StreamEnd::peerClosed);
    EXPECT_EQ(simulationRun.records(), 2);
    if (silent.isRun) {
        const ConnectionSummary& quietRun = runs.back().records() == 2 ? runs[0] : runs.back();
        EXPECT_EQ(quietRun.end, StreamEnd::firstRecordTimeout);
        EXPECT_EQ(quietRun.bytesHeld, static_cast<int64_t>(silent.bytesSent));
    } else {
        EXPECT_NE(receiver.status.text().find("it sent nothing within 300 ms"), std::string::npos)
            << receiver.status.text();
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, SilentClients,
                         ::testing::Values(SilentCase{"Nothing", 0, false},
                                           SilentCase{"PartOfARecord", 100, true}),
                         [](const ::testing::TestParamInfo<SilentCase>& info) {
                             return std::string(info.param.name);
                         });

// A port scan, or a client that changed its mind: connected, then gone without a byte.
TEST(SideBySide, ClientsThatSendNothingAreNoRunAndOnceWaitsForARealOne) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly close");
        RunLog log;
        LoopbackReceiver receiver(log.maker(), /*once=*/true);
        int port = receiver.port();
        ASSERT_NE(port, 0);
        const int kProbes = 5;
        // The probes come first in the backlog: --once must pass over each of them (or
        // see none at all, where the system drops a client that left before its accept).
        for (int probe = 1; probe <= kProbes; ++probe) {
            RawSocket client = RawSocket::connectTo(port);
            ASSERT_TRUE(client.valid());
            reset ? client.resetAndClose() : client.close();
        }
        SimulationSender(port).sendKnownStream();
        EXPECT_EQ(receiver.finish(), 0);
        ASSERT_EQ(log.summaries().size(), 1u);
        EXPECT_EQ(log.summaries().begin()->first, 1);
        EXPECT_EQ(log.bytes().at(1), knownStream());
    }
}

}  // namespace

namespace {

TEST(RecvCommandLine, ConnectionBoundAndFirstRecordTimeout) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<int> status;
        int maxConnections;
        double timeoutSeconds;
    } cases[] = {
        {{}, std::nullopt, 16, 10.0},
        {{"--max-connections", "3", "--first-record-timeout", "0.5"}, std::nullopt, 3, 0.5},
        {{"--max-connections", "0"}, 1, 16, 10.0},
        {{"--first-record-timeout", "0"}, 1, 16, 10.0},
        {{"--first-record-timeout", "soon"}, 1, 16, 10.0},
        {{"--input", "a.rec", "--max-connections", "2"}, 1, 16, 10.0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"wenlox-recv"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        RecvOptions options;
        std::ostringstream out, err;
        EXPECT_EQ(
            parseRecvCommandLine(static_cast<int>(argv.size()), argv.data(), options, out, err),
            c.status)
            << ::testing::PrintToString(c.arguments);
        if (c.status) continue;
        EXPECT_EQ(options.maxConnections, c.maxConnections);
        EXPECT_EQ(options.firstRecordTimeoutSeconds, c.timeoutSeconds);
    }
}

}  // namespace
