// Reading recordings back: the original stream from /wenlox/raw, whole chunks of a file
// that was cut off, and damage reported with where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "FormatFixtures.h"
#include "McapWalk.h"
#include "tools/common/ToolError.h"
#include "tools/formats/McapFormat.h"
#include "tools/formats/McapReader.h"
#include "tools/formats/RawReplay.h"

namespace wenlox::test {
namespace {

using tools::ToolError;

using formats::Compression;
namespace mcap = formats::mcap;

struct Replayed {
    std::vector<std::string> messages;
    formats::RawReplaySummary summary;
};

Replayed replay(const std::string& file) {
    std::istringstream in(file);
    Replayed replayed;
    replayed.summary = formats::replayRawMessages(
        in, "t.mcap", [&](std::string_view message) { replayed.messages.emplace_back(message); });
    return replayed;
}

std::string errorOf(const std::string& file) {
    try {
        replay(file);
    } catch (const ToolError& error) {
        return error.what();
    }
    return "no error";
}

formats::RecordingOptions smallChunks(Compression compression) {
    formats::RecordingOptions options;
    options.writer.compression = compression;
    options.writer.chunkBytes = 2000;
    return options;
}

class RawRoundTrip : public ::testing::TestWithParam<Compression> {};

TEST_P(RawRoundTrip, GivesBackEveryMessageByteForByte) {
    if (GetParam() == Compression::zstd && !formats::zstdAvailable()) GTEST_SKIP() << "no zstd";
    auto messages = runMessages(3, 40);
    Replayed replayed = replay(recordingOf(messages, smallChunks(GetParam())));
    EXPECT_FALSE(replayed.summary.truncated);
    EXPECT_EQ(replayed.messages, messages);
}

// Every cut at a chunk's end, and one byte either side: the chunks before the cut are all
// read, nothing of a chunk cut short is.
TEST_P(RawRoundTrip, FileCutAtEveryChunkBoundaryKeepsEveryWholeChunk) {
    if (GetParam() == Compression::zstd && !formats::zstdAvailable()) GTEST_SKIP() << "no zstd";
    auto messages = runMessages(3, 40);
    const std::string file = recordingOf(messages, smallChunks(GetParam()));
    auto records = walk(file);
    std::vector<std::pair<std::size_t, std::size_t>> chunkEnds;  // end, raw messages up to it
    std::size_t raw = 0;
    for (const auto& record : records) {
        if (record.opcode != mcap::kChunk) continue;
        raw = replay(file.substr(0, record.end())).messages.size();
        chunkEnds.emplace_back(record.end(), raw);
    }
    ASSERT_GT(chunkEnds.size(), 5u);
    std::size_t before = 0;
    for (const auto& [end, count] : chunkEnds) {
        for (std::size_t cut : {end - 1, end, end + 1}) {
            Replayed replayed = replay(file.substr(0, cut));
            const std::size_t expected = cut < end ? before : count;
            ASSERT_EQ(replayed.messages.size(), expected) << "cut at " << cut;
            EXPECT_TRUE(replayed.summary.truncated);
            EXPECT_TRUE(
                std::equal(replayed.messages.begin(), replayed.messages.end(), messages.begin()));
        }
        EXPECT_GT(count, before);
        before = count;
    }
    EXPECT_EQ(before, messages.size());
}

INSTANTIATE_TEST_SUITE_P(Compressions, RawRoundTrip,
                         ::testing::Values(Compression::none, Compression::zstd));

TEST(McapReader, FileWithoutTheMagicIsRefused) {
    EXPECT_EQ(errorOf("not a recording at all"),
              "cannot read recording t.mcap: it does not start with the MCAP magic");
    EXPECT_EQ(errorOf(""), "cannot read recording t.mcap: it does not start with the MCAP magic");
}

TEST(McapReader, ChunkThatFailsItsCrcIsReportedWithItsOffset) {
    std::string file = recordingOf(runMessages(1, 3), smallChunks(Compression::none));
    auto chunk = recordsOf(walk(file), mcap::kChunk).at(0);
    file[chunk.end() - 1] ^= 0x01;  // the last byte of the chunk's records
    EXPECT_EQ(errorOf(file), "cannot read recording t.mcap: the chunk at byte " +
                                 std::to_string(chunk.offset) + " fails its CRC");
}

TEST(McapReader, RecordClaimingAHugeLengthIsDamageNotAnAllocation) {
    std::string file = recordingOf(runMessages(1, 3), smallChunks(Compression::none));
    auto chunk = recordsOf(walk(file), mcap::kChunk).at(0);
    file[chunk.offset + 8] = '\x7f';  // the length's most significant byte
    EXPECT_NE(errorOf(file).find("the record at byte " + std::to_string(chunk.offset) + " claims "),
              std::string::npos);
}

TEST(McapReader, ChunkWhoseContentIsShortIsMalformed) {
    std::string file = recordingOf(runMessages(1, 3), smallChunks(Compression::none));
    auto chunk = recordsOf(walk(file), mcap::kChunk).at(0);
    // The records' length field claims one byte more than the chunk holds.
    const std::size_t field = chunk.offset + 9 + 32;
    uint64_t length = littleEndian(file, field, 8) + 1;
    for (int i = 0; i < 8; ++i) file[field + i] = static_cast<char>(length >> (8 * i));
    EXPECT_EQ(errorOf(file), "cannot read recording t.mcap: malformed chunk record at byte " +
                                 std::to_string(chunk.offset));
}

void putLittleEndian(std::string& file, std::size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
}

// The file with its first chunk (written uncompressed) claiming the compression `name`.
std::string withChunkCompression(std::string file, const std::string& name) {
    auto chunk = recordsOf(walk(file), mcap::kChunk).at(0);
    const std::size_t nameLength = chunk.offset + 9 + 28;
    putLittleEndian(file, chunk.offset + 1, littleEndian(file, chunk.offset + 1, 8) + name.size(),
                    8);
    putLittleEndian(file, nameLength, name.size(), 4);
    file.insert(nameLength + 4, name);
    return file;
}

// A recording made where libzstd was found can reach a build without it (the Windows one):
// its chunks are refused by name, not reported as damage.
TEST(McapReader, ChunkOfACompressionThisBuildCannotReadIsNamed) {
    const std::string file = recordingOf(runMessages(1, 3), smallChunks(Compression::none));
    const std::string chunk = "cannot read recording t.mcap: the chunk at byte " +
                              std::to_string(recordsOf(walk(file), mcap::kChunk).at(0).offset);
    auto unread = [&](const std::string& name) {
        return chunk + " is compressed with '" + name +
               "', which this build of wenlox does not read";
    };
    struct Case {
        std::string compression;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {"lz4", unread("lz4")},
             // Where zstd is read, plain bytes that claim it are damage.
             {"zstd", formats::zstdAvailable() ? chunk + " does not decompress (compression 'zstd')"
                                               : unread("zstd")}})
        EXPECT_EQ(errorOf(withChunkCompression(file, c.compression)), c.error) << c.compression;
}

TEST(McapReader, ReadsTheChannelsAndTheLibrary) {
    std::istringstream in(recordingOf(runMessages(1, 1)));
    formats::McapReader reader(in, "t.mcap");
    formats::McapMessage message;
    std::set<std::string> topics;
    while (reader.next(message)) topics.insert(reader.channel(message.channelId)->topic);
    EXPECT_EQ(topics,
              (std::set<std::string>{"/tf", "/scene", "/wenlox/simulation", "/wenlox/objects",
                                     "/wenlox/coordinates", "/wenlox/raw"}));
    EXPECT_EQ(reader.library(), "wenlox " + formats::wenloxVersion());
    EXPECT_FALSE(reader.truncated());
}

}  // namespace
}  // namespace wenlox::test
