// The receiver and the player over real loopback connections.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "KnownStream.h"
#include "LoopbackReceiver.h"
#include "SummaryKeeper.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/common/FileReceiver.h"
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

// --from and --to play the coordinate records of a time range, every simulation and object
// record, and each object's last pose from before --from: the receiver gets a whole, shorter
// run in which a static object (its one pose at t = 0) is still there, byte for byte as
// those records. A range is compared in seconds as it was written (4.02 * 1000 falls just
// below 4020), and with --realtime a range starts at once, not after the time cut from
// before it, the poses kept from there included.
TEST(Player, TimeRangePlaysAWholeShorterRun) {
    ScratchDirectory directory;
    const std::vector<Pose> staticAndMoving{{0, 0}, {0, 1}, {20, 1}, {40, 1}, {60, 1}, {80, 1}};
    const struct {
        const char* label;
        std::vector<Pose> poses;
        TimeRangeOptions range;
        std::optional<double> realtime;
        std::vector<Pose> kept;
    } cases[] = {
        {"from and to",
         bothAt({4000, 4020, 4040, 4060, 4080}),
         {4.02, 4.06},
         std::nullopt,
         bothAt({4000, 4020, 4040, 4060})},
        {"from only",
         bothAt({4000, 4020, 4040, 4060, 4080}),
         {4.05, std::nullopt},
         std::nullopt,
         bothAt({4040, 4060, 4080})},
        {"to before the first", bothAt({4000, 4020}), {std::nullopt, 3.0}, std::nullopt, {}},
        {"a static object and a moving one, from the middle",
         staticAndMoving,
         {0.05, std::nullopt},
         std::nullopt,
         {{0, 0}, {40, 1}, {60, 1}, {80, 1}}},
        {"from after the last pose", staticAndMoving, {1.0, 2.0}, std::nullopt, {{0, 0}, {80, 1}}},
        {"the poses kept in the stream's order",
         {{0, 1}, {10, 0}, {30, 0}, {60, 0}, {60, 1}},
         {0.05, std::nullopt},
         std::nullopt,
         {{0, 1}, {30, 0}, {60, 0}, {60, 1}}},
        {"paced from late on",
         bothAt({0, 100000, 100100}),
         {100.0, std::nullopt},
         1.0,
         bothAt({0, 100000, 100100})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(directory.file("run.rec"), knownStreamOf(c.poses));
        std::string received = directory.file("received.rec");
        RecordingReceiver recorder(received);
        PlayOptions options;
        options.path = directory.file("run.rec");
        options.port = recorder.receiver->port();
        options.range = c.range;
        options.realtimeFactor = c.realtime;
        ASSERT_NE(options.port, 0);
        // A pace that waited for the cut part would still be waiting at this deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::ostringstream out, err;
        EXPECT_EQ(runPlay(options, out, err,
                          [deadline] { return std::chrono::steady_clock::now() > deadline; }),
                  0)
            << err.str();
        EXPECT_EQ(recorder.receiver->finish(), 0);
        EXPECT_EQ(fileBytes(received), knownStreamOf(c.kept));
        EXPECT_EQ(out.str(), "sent " + std::to_string(3 + c.kept.size()) + " records from " +
                                 options.path + " to 127.0.0.1:" + std::to_string(options.port) +
                                 "\n");
    }
}

// The options of pacing and of a time range, and convert's errors for a range that is none.
TEST(PlayCommandLine, RealtimeFactorAndTimeRange) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<int> status;
        std::optional<double> factor;
        TimeRangeOptions range;
        std::string error;  // checked where given
    } cases[] = {
        {{"a.rec"}, std::nullopt, std::nullopt, {}, ""},
        {{"a.rec", "--realtime"}, std::nullopt, 1.0, {}, ""},
        {{"--realtime", "a.rec"}, std::nullopt, 1.0, {}, ""},
        {{"--realtime=2.5", "a.rec"}, std::nullopt, 2.5, {}, ""},
        {{"a.rec", "--realtime=0"}, 1, std::nullopt, {}, ""},
        {{"a.rec", "--realtime=fast"}, 1, std::nullopt, {}, ""},
        {{}, 1, std::nullopt, {}, ""},
        {{"a.rec", "--from", "1.5", "--to", "2"}, std::nullopt, std::nullopt, {1.5, 2.0}, ""},
        {{"--to", "3", "--realtime", "a.rec"}, std::nullopt, 1.0, {std::nullopt, 3.0}, ""},
        {{"a.rec", "--from", "2", "--to", "2"}, std::nullopt, std::nullopt, {2.0, 2.0}, ""},
        {{"a.rec", "--from", "2", "--to", "1"},
         1,
         std::nullopt,
         {},
         "wenlox-play: --from 2 is after --to 1\n"},
        {{"a.rec", "--to", "nan"}, 1, std::nullopt, {}, "wenlox-play: --to nan is no time\n"},
        {{"a.rec", "--from", "soon"},
         1,
         std::nullopt,
         {},
         "wenlox-play: Could not convert: --from = soon\n"
         "Run wenlox-play --help for more information.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"wenlox-play"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        PlayOptions options;
        std::ostringstream out, err;
        const std::string line = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(
            parsePlayCommandLine(static_cast<int>(argv.size()), argv.data(), options, out, err),
            c.status)
            << line;
        if (!c.error.empty()) {
            EXPECT_EQ(err.str(), c.error) << line;
        }
        if (!c.status) {
            EXPECT_EQ(options.realtimeFactor, c.factor) << line;
            EXPECT_EQ(options.range.fromSeconds, c.range.fromSeconds) << line;
            EXPECT_EQ(options.range.toSeconds, c.range.toSeconds) << line;
        }
    }
}

}  // namespace
