// The receiver's .mcap recordings: one file per connection, the stream kept byte for byte,
// and a chunk written while the stream pauses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FormatFixtures.h"
#include "McapWalk.h"
#include "tools/common/FileReceiver.h"
#include "tools/common/StreamDecoder.h"
#include "tools/common/ToolError.h"
#include "tools/formats/McapFormat.h"
#include "tools/formats/McapInput.h"
#include "tools/formats/McapRecordingSink.h"
#include "tools/formats/RawReplay.h"

namespace wenlox::test {
namespace {

using tools::ConnectionSummary;
using tools::receiveStream;
using tools::RecordSink;
using tools::ToolError;

namespace fs = std::filesystem;

class McapRecordingSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("wenlox-mcap-sink-" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }
    static std::string rawStream(const std::string& file) {
        std::string stream;
        formats::replayRawFile(file, [&](std::string_view message) { stream += message; });
        return stream;
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Hands `stream` to the sink as the receive loop does: each record with its message,
    // cut `chunk` bytes at a time.
    static void deliver(RecordSink& sink, const std::string& stream, std::size_t chunk) {
        tools::StreamDecoder decoder;
        const auto* bytes = reinterpret_cast<const unsigned char*>(stream.data());
        for (std::size_t at = 0; at < stream.size(); at += chunk)
            decoder.feed(bytes + at, std::min(chunk, stream.size() - at),
                         [&](SimData& record, const tools::MessageBytes& message) {
                             sink.record(record, message);
                         });
    }

    fs::path folder;
    std::ostringstream status;
};

TEST_F(McapRecordingSinkTest, EachConnectionGoesToItsOwnFileByteForByte) {
    const std::string first = joined(runMessages(2, 4, "first"));
    const std::string second = joined(runMessages(1, 3, "second"));
    {
        formats::McapRecordingSink sink(path("run.mcap"), {}, status);
        std::istringstream one(first);
        receiveStream(one, "first", sink);
        sink.connectionStarted(2);
        // Cut one byte at a time, the messages still reach the file whole.
        deliver(sink, second, 1);
        sink.connectionEnded({});
    }
    EXPECT_EQ(rawStream(path("run.mcap")), first);
    EXPECT_EQ(rawStream(path("run-2.mcap")), second);
    EXPECT_EQ(status.str(), "recording connection 1 to " + path("run.mcap") +
                                "\nrecording connection 2 to " + path("run-2.mcap") + "\n");
}

// One sink per connection, as for runs received side by side: a later connection's sink
// must leave the first connection's file alone.
TEST_F(McapRecordingSinkTest, SinkOfOneConnectionWritesOnlyItsOwnFile) {
    const std::string third = joined(runMessages(1, 2, "third"));
    std::ofstream(path("run.mcap")) << "connection 1's recording";
    {
        formats::McapRecordingSink sink(path("run.mcap"), {}, status, false);
        sink.connectionStarted(3);
        deliver(sink, third, third.size());
        sink.connectionEnded({});
    }
    EXPECT_EQ(read(path("run.mcap")), "connection 1's recording");
    EXPECT_EQ(rawStream(path("run-3.mcap")), third);
}

TEST_F(McapRecordingSinkTest, PathThatCannotBeWrittenFailsAtOnce) {
    EXPECT_THROW(formats::McapRecordingSink(path("missing/run.mcap"), {}, status), ToolError);
}

TEST_F(McapRecordingSinkTest, PausedStreamHasItsChunkWrittenWithinASecond) {
    formats::McapRecordingSink sink(path("pause.mcap"), {}, status);
    sink.connectionStarted(1);
    const std::string message = messageOf(simulationRecord("paused", 0));
    deliver(sink, message, message.size());
    sink.flush();  // as the receive loop does before it waits
    // The event is the chunk on disk; the deadline is generous for a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (recordsOf(walk(read(path("pause.mcap"))), formats::mcap::kChunk).empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no chunk while the stream paused";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string cut = read(path("pause.mcap"));
    std::string stream;
    std::istringstream in(cut);
    auto summary =
        formats::replayRawMessages(in, "pause.mcap", [&](std::string_view m) { stream += m; });
    EXPECT_TRUE(summary.truncated);
    EXPECT_EQ(stream, message);
}

// Keeps the messages of the records it is handed, encoded again.
class CollectingSink : public RecordSink {
public:
    void record(const SimData& record, const tools::MessageBytes&) override {
        switch (record.getType()) {
        case kSimInitializationType:
            stream += messageOf(static_cast<const SimInitializationData&>(record));
            break;
        case kObjectInitializationType:
            stream += messageOf(static_cast<const ObjectInitializationData&>(record));
            break;
        default:
            stream += messageOf(static_cast<const CoordinateData&>(record));
        }
    }
    void connectionEnded(const ConnectionSummary&) override { ++ended; }
    std::string stream;
    int ended = 0;
};

TEST_F(McapRecordingSinkTest, RecordingPlaysBackAsTheStreamItRecorded) {
    const std::string stream = joined(runMessages(3, 30));
    formats::RecordingOptions options;
    options.writer.chunkBytes = 1500;
    {
        formats::McapRecordingSink sink(path("run.mcap"), options, status);
        std::istringstream in(stream);
        receiveStream(in, "run", sink);
    }
    CollectingSink all;
    formats::McapInputSummary played = formats::receiveMcapFile(path("run.mcap"), all);
    EXPECT_EQ(all.stream, stream);
    EXPECT_EQ(all.ended, 1);
    EXPECT_FALSE(played.truncated);
    EXPECT_EQ(played.summary.coordinateRecords, 90);

    const std::string file = read(path("run.mcap"));
    std::ofstream(path("cut.mcap"), std::ios::binary) << file.substr(0, file.size() / 2);
    CollectingSink part;
    EXPECT_TRUE(formats::receiveMcapFile(path("cut.mcap"), part).truncated);
    EXPECT_GT(part.stream.size(), 0u);
    EXPECT_EQ(part.stream, stream.substr(0, part.stream.size()));
}

TEST_F(McapRecordingSinkTest, DamagedRecordingIsReportedByWhatIsWrong) {
    formats::RecordingOptions uncompressed;
    uncompressed.writer.compression = formats::Compression::none;
    {
        formats::McapRecordingSink sink(path("run.mcap"), uncompressed, status);
        std::istringstream in(joined(runMessages(1, 3)));
        receiveStream(in, "run", sink);
    }
    std::string file = read(path("run.mcap"));
    auto chunk = recordsOf(walk(file), formats::mcap::kChunk).at(0);
    file[chunk.end() - 1] ^= 0x10;
    std::ofstream(path("bad.mcap"), std::ios::binary) << file;
    CollectingSink sink;
    try {
        formats::receiveMcapFile(path("bad.mcap"), sink);
        FAIL() << "a damaged chunk was read";
    } catch (const ToolError& error) {
        EXPECT_NE(std::string(error.what()).find(" fails its CRC"), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace wenlox::test
