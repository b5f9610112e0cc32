// The receiver and the player over real loopback connections.
#include <gtest/gtest.h>

#include <sstream>

#include "KnownStream.h"
#include "LoopbackReceiver.h"
#include "SummaryKeeper.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/common/FileReceiver.h"
#include "tools/common/RecordingSink.h"
#include "tools/common/SinkList.h"
#include "tools/common/SummaryPrinter.h"
#include "tools/common/TextSink.h"
#include "tools/play/Player.h"

using namespace wenlox::test;
using namespace wenlox::tools;

namespace {

using wenlox::test::fileBytes;
using wenlox::test::ScratchDirectory;
using wenlox::test::writeFile;

// What the receiver printed, and the summaries it handed out.
struct Capture {
    Capture() {
        sinks.add(std::make_unique<TextSink>(text));
        auto owned = std::make_unique<SummaryKeeper>();
        keeper = owned.get();
        sinks.add(std::move(owned));
    }

    bool waitForRecords(int count) { return keeper->records().waitFor(count, kPatience); }
    const std::vector<ConnectionSummary>& summaries() const { return keeper->kept(); }

    std::ostringstream text;
    SinkList sinks;
    SummaryKeeper* keeper = nullptr;
};

std::string textOfFile(const Bytes& stream) {
    std::ostringstream out;
    TextSink sink(out);
    std::istringstream input(std::string(stream.begin(), stream.end()));
    receiveStream(input, "file", sink);
    return out.str();
}

TEST(Receiver, PrintsAndSummarisesAStreamUntilTheSenderCloses) {
    Capture capture;
    LoopbackReceiver receiver(capture.sinks, /*once=*/true);
    int port = receiver.port();
    ASSERT_NE(port, 0);
    {
        SimulationSender client(port);
        client.sendKnownStream();
    }
    EXPECT_EQ(receiver.finish(), 0);
    // The live stream reads exactly as the same bytes read from a file.
    EXPECT_EQ(capture.text.str(), textOfFile(knownStream()));
    ASSERT_EQ(capture.summaries().size(), 1u);
    const ConnectionSummary& summary = capture.summaries()[0];
    EXPECT_EQ(summary.end, StreamEnd::peerClosed);
    EXPECT_EQ(summary.simulationRecords, 1);
    EXPECT_EQ(summary.objectRecords, 2);
    EXPECT_EQ(summary.coordinateRecords, 4);
    EXPECT_EQ(summary.bytes, kKnownStreamLength);
    EXPECT_EQ(summary.lastTimeMs, 100);
    EXPECT_NE(receiver.status.text().find("listening on 127.0.0.1:" + std::to_string(port)),
              std::string::npos);
}

struct BrokenStream {
    const char* label;
    RawMessage tail;  // sent after the simulation record
    StreamEnd end;
    int64_t held;
    int firstByte;
};

class BrokenStreams : public ::testing::TestWithParam<int> {};

BrokenStream brokenStream(int which) {
    switch (which) {
    case 0:  // 40 bytes whose first byte is no record type
        return {"desynchronised", RawMessage(3, Bytes{0x07, 1, 2, 3}), StreamEnd::desynchronised,
                40, 0x07};
    default:  // the first 40 bytes of an object message, then the sender closes
        return {"truncated", RawMessage(3, Bytes{0x02, 5}), StreamEnd::truncated, 40, 0x02};
    }
}

TEST_P(BrokenStreams, ReportedWithOffsetAndHeldBytesThenExit2WithOnce) {
    BrokenStream broken = brokenStream(GetParam());
    SCOPED_TRACE(broken.label);
    Capture capture;
    LoopbackReceiver receiver(capture.sinks, /*once=*/true);
    int port = receiver.port();
    ASSERT_NE(port, 0);
    {
        SimulationSender client(port);
        SimInitializationData simulation = knownSimulation();
        client.send(simulation);
        client.send(broken.tail);
        // A desynchronised receiver closes by itself; a truncated stream needs the close.
    }
    EXPECT_EQ(receiver.finish(), 2);
    ASSERT_EQ(capture.summaries().size(), 1u);
    const ConnectionSummary& summary = capture.summaries()[0];
    EXPECT_EQ(summary.end, broken.end);
    EXPECT_EQ(summary.simulationRecords, 1);
    EXPECT_EQ(summary.stopOffset, 60);
    EXPECT_EQ(summary.bytesHeld, broken.held);
    EXPECT_EQ(summary.firstHeldByte, broken.firstByte);
}

INSTANTIATE_TEST_SUITE_P(Streams, BrokenStreams, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(brokenStream(info.param).label);
                         });

TEST(Receiver, GoesOnToTheNextSimulationAfterAStreamLosesItsFraming) {
    Capture capture;
    LoopbackReceiver receiver(capture.sinks, /*once=*/false);
    int port = receiver.port();
    ASSERT_NE(port, 0);
    {
        // The sender keeps its connection open: the receiver must close it itself.
        SimulationSender hostile(port);
        RawMessage garbage(3, Bytes{0xee});
        hostile.send(garbage);
        ASSERT_TRUE(receiver.waitUntilReadyFor(2));
    }
    {
        SimulationSender client(port);
        client.sendKnownStream();
    }
    ASSERT_TRUE(receiver.waitUntilReadyFor(3));
    receiver.requestStop();
    EXPECT_EQ(receiver.finish(), 0);
    ASSERT_EQ(capture.summaries().size(), 2u);
    EXPECT_EQ(capture.summaries()[0].end, StreamEnd::desynchronised);
    EXPECT_EQ(capture.summaries()[1].connectionNumber, 2);
    EXPECT_EQ(capture.summaries()[1].end, StreamEnd::peerClosed);
    EXPECT_EQ(capture.summaries()[1].records(), kKnownStreamRecords);
}

TEST(Receiver, StopDuringAConnectionStillSummarisesIt) {
    Capture capture;
    LoopbackReceiver receiver(capture.sinks, /*once=*/false);
    int port = receiver.port();
    ASSERT_NE(port, 0);
    SimulationSender client(port);
    SimInitializationData simulation = knownSimulation();
    CoordinateData coordinate = knownCoordinate(40, 0, 1.0f);
    client.send(simulation);
    client.send(coordinate);
    ASSERT_TRUE(capture.waitForRecords(2));
    receiver.requestStop();
    EXPECT_EQ(receiver.finish(), 0);
    ASSERT_EQ(capture.summaries().size(), 1u);
    EXPECT_EQ(capture.summaries()[0].end, StreamEnd::interrupted);
    EXPECT_EQ(capture.summaries()[0].records(), 2);
}

TEST(Receiver, PortInUseIsAToolErrorNamingTheEndpoint) {
    Capture first;
    LoopbackReceiver holder(first.sinks, /*once=*/false);
    int port = holder.port();
    ASSERT_NE(port, 0);
    Capture second;
    LoopbackReceiver receiver(second.sinks, /*once=*/true, port);
    EXPECT_EQ(receiver.finish(), std::nullopt);
    EXPECT_EQ(receiver.errorText, "cannot listen on 127.0.0.1:" + std::to_string(port) +
                                      ": Address already in use. (10048)");
}

// Receives one connection with --record into `path`.
class RecordingReceiver {
public:
    explicit RecordingReceiver(const std::string& path, bool once = true) {
        sinks.add(std::make_unique<RecordingSink>(path, status));
        receiver = std::make_unique<LoopbackReceiver>(sinks, once);
    }
    std::ostringstream status;
    SinkList sinks;
    std::unique_ptr<LoopbackReceiver> receiver;
};

TEST(RecordAndReplay, ReplayedRecordingRecordsTheSameBytes) {
    ScratchDirectory directory;
    std::string original = directory.file("original.rec");
    {
        RecordingReceiver recorder(original);
        int port = recorder.receiver->port();
        ASSERT_NE(port, 0);
        SimulationSender(port).sendKnownStream();
        EXPECT_EQ(recorder.receiver->finish(), 0);
    }
    EXPECT_EQ(fileBytes(original), knownStream());

    std::string replayed = directory.file("replayed.rec");
    RecordingReceiver recorder(replayed);
    PlayOptions options;
    options.path = original;
    options.port = recorder.receiver->port();
    ASSERT_NE(options.port, 0);
    std::ostringstream out, err;
    EXPECT_EQ(runPlay(options, out, err, [] { return false; }), 0) << err.str();
    EXPECT_EQ(recorder.receiver->finish(), 0);
    EXPECT_EQ(fileBytes(replayed), fileBytes(original));
    EXPECT_EQ(out.str(), "sent 7 records from " + original +
                             " to 127.0.0.1:" + std::to_string(options.port) + "\n");
}

TEST(RecordAndReplay, SeveralRunsGoToNumberedFiles) {
    ScratchDirectory directory;
    RecordingReceiver recorder(directory.file("run.rec"), /*once=*/false);
    int port = recorder.receiver->port();
    ASSERT_NE(port, 0);
    SimulationSender(port).sendKnownStream();
    ASSERT_TRUE(recorder.receiver->waitUntilReadyFor(2));
    {
        SimulationSender client(port);
        SimInitializationData simulation = knownSimulation();
        client.send(simulation);
    }
    // Ready for a third client once the second connection has ended and its file is closed.
    ASSERT_TRUE(recorder.receiver->waitUntilReadyFor(3));
    recorder.receiver->requestStop();
    recorder.receiver->finish();
    EXPECT_EQ(fileBytes(directory.file("run.rec")), knownStream());
    EXPECT_EQ(fileBytes(directory.file("run-2.rec")).size(), 60u);
}

TEST(Player, TruncatedRecordingSendsItsWholeMessagesAndExits2) {
    ScratchDirectory directory;
    Bytes stream = knownStream();
    stream.resize(400);  // inside the first coordinate message
    writeFile(directory.file("cut.rec"), stream);
    std::string received = directory.file("received.rec");
    RecordingReceiver recorder(received);
    PlayOptions options;
    options.path = directory.file("cut.rec");
    options.port = recorder.receiver->port();
    ASSERT_NE(options.port, 0);
    std::ostringstream out, err;
    EXPECT_EQ(runPlay(options, out, err, [] { return false; }), 2);
    EXPECT_EQ(recorder.receiver->finish(), 0);
    EXPECT_EQ(fileBytes(received), Bytes(stream.begin(), stream.begin() + 372));
    EXPECT_EQ(err.str(), "wenlox-play: " + options.path +
                             ": the stream ended inside a message at offset 372 (28 bytes held "
                             "of a 40-byte message); the whole messages before it were sent\n");
}

TEST(Player, ToolErrorsNameOperationInputAndReason) {
    ScratchDirectory directory;
    writeFile(directory.file("known.rec"), knownStream());
    // A port that is free: bound by a receiver that has then gone.
    int freePort;
    {
        Capture capture;
        LoopbackReceiver receiver(capture.sinks, false);
        freePort = receiver.port();
    }
    ASSERT_NE(freePort, 0);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {directory.file("missing.rec"), "wenlox-play: cannot open recording " +
                                            directory.file("missing.rec") +
                                            ": No such file or directory\n"},
        {directory.file("known.rec"),
         "wenlox-play: cannot connect to 127.0.0.1:" + std::to_string(freePort) +
             ": Connection refused. (10061)\n"},
    };
    for (const auto& c : cases) {
        PlayOptions options;
        options.path = c.path;
        options.port = freePort;
        std::ostringstream out, err;
        EXPECT_EQ(runPlay(options, out, err, [] { return false; }), 1);
        EXPECT_EQ(err.str(), c.error);
    }
}

TEST(Player, RealtimePacingTakesAtLeastTheSimulatedSpanOverTheFactor) {
    ScratchDirectory directory;
    Bytes stream;
    for (int32_t time : {0, 150, 300}) {
        CoordinateData coordinate = knownCoordinate(time, 0, 1.0f);
        append(stream, coordinate);
    }
    writeFile(directory.file("paced.rec"), stream);
    for (double factor : {1.0, 3.0}) {
        SCOPED_TRACE("factor " + std::to_string(factor));
        Capture capture;
        LoopbackReceiver receiver(capture.sinks, true);
        PlayOptions options;
        options.path = directory.file("paced.rec");
        options.port = receiver.port();
        options.realtimeFactor = factor;
        ASSERT_NE(options.port, 0);
        std::ostringstream out, err;
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(runPlay(options, out, err, [] { return false; }), 0) << err.str();
        auto elapsed = std::chrono::steady_clock::now() - started;
        double elapsedMs = std::chrono::duration<double, std::milli>(elapsed).count();
        EXPECT_GE(elapsedMs, 300.0 / factor);
        EXPECT_EQ(receiver.finish(), 0);
        ASSERT_EQ(capture.summaries().size(), 1u);
        EXPECT_EQ(capture.summaries()[0].coordinateRecords, 3);
    }
}

TEST(PlayCommandLine, RealtimeFactor) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<int> status;
        std::optional<double> factor;
    } cases[] = {
        {{"a.rec"}, std::nullopt, std::nullopt},
        {{"a.rec", "--realtime"}, std::nullopt, 1.0},
        {{"--realtime", "a.rec"}, std::nullopt, 1.0},
        {{"--realtime=2.5", "a.rec"}, std::nullopt, 2.5},
        {{"a.rec", "--realtime=0"}, 1, std::nullopt},
        {{"a.rec", "--realtime=fast"}, 1, std::nullopt},
        {{}, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"wenlox-play"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        PlayOptions options;
        std::ostringstream out, err;
        EXPECT_EQ(
            parsePlayCommandLine(static_cast<int>(argv.size()), argv.data(), options, out, err),
            c.status)
            << words.back();
        if (!c.status) {
            EXPECT_EQ(options.realtimeFactor, c.factor) << words.back();
        }
    }
}

}  // namespace
