// Recording files, and reading recordings back: whole, cut anywhere, or out of step.
#include <gtest/gtest.h>

#include <sstream>

#include "KnownStream.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/common/FileReceiver.h"
#include "tools/common/RecordingSink.h"
#include "tools/common/StreamDecoder.h"
#include "tools/common/SummaryPrinter.h"
#include "tools/common/ToolError.h"
#include "tools/recv/RecvCommand.h"

using namespace wenlox::test;
using namespace wenlox::tools;

namespace {

using wenlox::test::fileBytes;
using wenlox::test::ScratchDirectory;
using wenlox::test::writeFile;

// Keeps the types and times of the records it sees.
class RecordLog : public RecordSink {
public:
    void record(const SimData& record, const MessageBytes&) override {
        entries.push_back(std::to_string(record.getType()) + "@" + std::to_string(record.time));
    }
    std::vector<std::string> entries;
};

ConnectionSummary receiveBytes(const Bytes& stream, RecordSink& sink) {
    std::istringstream input(std::string(stream.begin(), stream.end()));
    return receiveStream(input, "stream", sink);
}

TEST(RecordingPath, LaterConnectionsNumberedBeforeTheExtension) {
    const struct {
        const char* base;
        int connection;
        const char* path;
    } cases[] = {
        {"run.rec", 1, "run.rec"},           {"run.rec", 2, "run-2.rec"},
        {"run.rec", 13, "run-13.rec"},       {"run", 3, "run-3"},
        {"out/run.rec", 2, "out/run-2.rec"}, {"a.b/run", 2, "a.b/run-2"},
        {"run.tar.gz", 2, "run.tar-2.gz"},   {".hidden", 2, ".hidden-2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recordingPath(c.base, c.connection), c.path) << c.base << " " << c.connection;
    }
}

TEST(RecordingSink, EachConnectionToItsOwnFileWrittenThrough) {
    ScratchDirectory directory;
    std::ostringstream status;
    RecordingSink sink(directory.file("run.rec"), status);
    const Bytes stream = knownStream();
    const Bytes second(stream.begin(), stream.begin() + 100);

    sink.connectionStarted(1);
    sink.bytesReceived(stream.data(), 60);
    // Written through: a killed receiver must not lose what it acknowledged.
    EXPECT_EQ(fileBytes(directory.file("run.rec")).size(), 60u);
    sink.bytesReceived(stream.data() + 60, static_cast<int32_t>(stream.size() - 60));
    sink.connectionEnded(ConnectionSummary());
    sink.connectionStarted(2);
    sink.bytesReceived(second.data(), static_cast<int32_t>(second.size()));
    sink.connectionEnded(ConnectionSummary());

    EXPECT_EQ(fileBytes(directory.file("run.rec")), stream);
    EXPECT_EQ(fileBytes(directory.file("run-2.rec")), second);
    EXPECT_NE(status.str().find("recording connection 2 to " + directory.file("run-2.rec")),
              std::string::npos)
        << status.str();
}

TEST(RecordingSink, UnwritablePathFailsAtOnceNamingIt) {
    ScratchDirectory directory;
    std::ostringstream status;
    std::string path = directory.file("missing/run.rec");
    try {
        RecordingSink sink(path, status);
        FAIL() << "opened " << path;
    } catch (const ToolError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot open recording " + path + ": No such file or directory");
    }
}

TEST(FileInput, MissingFileNamesFileAndReason) {
    RecordLog log;
    try {
        receiveFile("/nonexistent/wenlox.rec", log);
        FAIL();
    } catch (const ToolError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot open recording /nonexistent/wenlox.rec: No such file or directory");
    }
}

TEST(FileInput, ReadsARecordingFile) {
    ScratchDirectory directory;
    writeFile(directory.file("known.rec"), knownStream());
    RecordLog log;
    ConnectionSummary summary = receiveFile(directory.file("known.rec"), log);
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"1@0", "2@0", "2@0", "3@0", "3@0", "3@100", "3@100"}));
    EXPECT_EQ(summary.end, StreamEnd::endOfInput);
    EXPECT_EQ(summary.bytes, kKnownStreamLength);
    EXPECT_EQ(summary.inputFile, directory.file("known.rec"));
}

// Message boundaries of the known stream.
const int kBoundaries[] = {0, 60, 216, 372, 412, 452, 492, 532};

TEST(FileInput, EveryCutKeepsTheWholeMessagesAndReportsTheRest) {
    const Bytes stream = knownStream();
    for (int cut = 0; cut <= kKnownStreamLength; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        int whole = 0;
        while (whole + 1 < 8 && kBoundaries[whole + 1] <= cut) ++whole;
        RecordLog log;
        ConnectionSummary summary = receiveBytes(Bytes(stream.begin(), stream.begin() + cut), log);
        EXPECT_EQ(static_cast<int>(log.entries.size()), whole);
        EXPECT_EQ(summary.records(), whole);
        EXPECT_EQ(summary.stopOffset, kBoundaries[whole]);
        EXPECT_EQ(summary.bytesHeld, cut - kBoundaries[whole]);
        EXPECT_EQ(summary.end,
                  cut == kBoundaries[whole] ? StreamEnd::endOfInput : StreamEnd::truncated);
        EXPECT_EQ(summary.damaged(), cut != kBoundaries[whole]);
    }
}

TEST(FileInput, TruncationReportNamesOffsetAndMessageLength) {
    const Bytes stream = knownStream();
    RecordLog log;
    ConnectionSummary summary = receiveBytes(Bytes(stream.begin(), stream.begin() + 100), log);
    EXPECT_EQ(
        streamEndText(summary),
        "the stream ended inside a message at offset 60 (40 bytes held of a 156-byte message)");
}

TEST(FileInput, StopsAtAByteThatIsNoRecordType) {
    for (unsigned char stray : {0x00, 0x04, 0x07, 0xff}) {
        SCOPED_TRACE("stray byte " + std::to_string(stray));
        Bytes stream = knownStream();
        stream.insert(stream.begin() + 372, stray);
        RecordLog log;
        ConnectionSummary summary = receiveBytes(stream, log);
        EXPECT_EQ(log.entries.size(), 3u);
        EXPECT_EQ(summary.end, StreamEnd::desynchronised);
        EXPECT_EQ(summary.stopOffset, 372);
        EXPECT_EQ(summary.bytesHeld, 161);
        EXPECT_EQ(summary.firstHeldByte, stray);
        EXPECT_TRUE(summary.damaged());
    }
}

TEST(FileInput, DesynchronisationReportNamesOffsetByteAndBytesHeld) {
    Bytes stream = knownStream();
    stream.insert(stream.begin() + 60, 0x07);
    RecordLog log;
    EXPECT_EQ(streamEndText(receiveBytes(stream, log)),
              "the stream lost its framing at offset 60: 0x07 is no record type (473 bytes held)");
}

TEST(StreamDecoder, ByteByByteGivesTheSameRecordsAsAllAtOnce) {
    const Bytes stream = knownStream();
    StreamDecoder decoder;
    std::vector<std::string> entries;
    for (unsigned char byte : stream) {
        decoder.feed(&byte, 1, [&](SimData& record, const MessageBytes&) {
            entries.push_back(std::to_string(record.getType()) + "@" + std::to_string(record.time));
        });
    }
    RecordLog whole;
    receiveBytes(stream, whole);
    EXPECT_EQ(entries, whole.entries);
    EXPECT_EQ(decoder.bytesHeld(), 0);
    EXPECT_EQ(decoder.offset(), kKnownStreamLength);
}

}  // namespace

namespace {

TEST(RecvInput, ExitStatusAndWhereTheSummaryGoes) {
    ScratchDirectory directory;
    const Bytes stream = knownStream();
    writeFile(directory.file("whole.rec"), stream);
    writeFile(directory.file("cut.rec"), Bytes(stream.begin(), stream.begin() + 400));
    const struct {
        const char* file;
        OutputFormat format;
        int exitStatus;
        bool summaryWithRecords;
    } cases[] = {
        {"whole.rec", OutputFormat::text, 0, true},
        {"cut.rec", OutputFormat::text, 2, true},
        {"whole.rec", OutputFormat::none, 0, true},
        // Machine formats keep their stream clean: the summary goes with the status lines.
        {"whole.rec", OutputFormat::jsonl, 0, false},
        {"cut.rec", OutputFormat::csv, 2, false},
        {"missing.rec", OutputFormat::text, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " format " + std::to_string(static_cast<int>(c.format)));
        RecvOptions options;
        options.inputPath = directory.file(c.file);
        options.format = c.format;
        std::ostringstream out, status;
        EXPECT_EQ(runRecv(options, out, status, [] { return false; }), c.exitStatus);
        const std::string summaryStart = options.inputPath + ": ";
        EXPECT_EQ(out.str().find(summaryStart) != std::string::npos, c.summaryWithRecords);
        if (c.exitStatus == 1) {
            EXPECT_EQ(status.str(), "wenlox-recv: cannot open recording " + options.inputPath +
                                        ": No such file or directory\n");
        }
    }
}

TEST(RecvInput, RefusesToRecordOverTheFileItReads) {
    ScratchDirectory directory;
    writeFile(directory.file("run.rec"), knownStream());
    RecvOptions options;
    options.inputPath = directory.file("run.rec");
    options.recordPath = directory.path.string() + "/./run.rec";
    std::ostringstream out, status;
    EXPECT_EQ(runRecv(options, out, status, [] { return false; }), 1);
    EXPECT_EQ(fileBytes(directory.file("run.rec")), knownStream());
}

}  // namespace
