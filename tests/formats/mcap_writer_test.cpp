// The container writer's bytes: records, lengths, CRCs, the summary and when chunks close.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "McapWalk.h"
#include "tools/common/ToolError.h"
#include "tools/formats/McapFormat.h"
#include "tools/formats/McapWriter.h"
#include "wenlox/Version.h"

namespace wenlox::test {

namespace formats = wenlox::tools::formats;
namespace {

using tools::ToolError;

using formats::McapWriter;
using formats::McapWriterOptions;
namespace mcap = formats::mcap;

struct FakeClock {
    std::chrono::steady_clock::time_point now{};
};

McapWriterOptions testOptions(FakeClock& clock, std::size_t chunkBytes = 1u << 20) {
    McapWriterOptions options;
    options.compression = formats::Compression::none;
    options.library = "lib";
    options.chunkBytes = chunkBytes;
    options.clock = [&clock] { return clock.now; };
    return options;
}

TEST(McapWriter, StartsWithTheMagicAndAHeaderNamingTheLibrary) {
    FakeClock clock;
    std::ostringstream out;
    McapWriter writer(out, "t.mcap", testOptions(clock));
    const std::string expected(
        "\x89MCAP0\r\n"
        "\x01\x0b\0\0\0\0\0\0\0"  // header, 11 bytes of content
        "\0\0\0\0"                // profile ""
        "\x03\0\0\0lib",
        8 + 9 + 11);
    EXPECT_EQ(out.str(), expected);
}

TEST(McapWriter, DefaultLibraryCarriesTheVersion) {
    EXPECT_EQ(McapWriterOptions().library, "wenlox " + formats::wenloxVersion());
#ifndef WENLOX_VERSION
    EXPECT_EQ(formats::wenloxVersion(), "unknown");
#endif
}

class WrittenFile : public ::testing::Test {
protected:
    void SetUp() override {
        McapWriter writer(out, "t.mcap", testOptions(clock));
        uint16_t schema = writer.addSchema("s", "jsonschema", "{}");
        channel = writer.addChannel(schema, "/a", "json", {{"k", "v"}});
        other = writer.addChannel(0, "/raw", "private");
        writer.writeMessage(channel, 0x0102030405060708u, 9, "first");
        writer.writeMessage(other, 5, 5, "\x01\x02");
        writer.writeMessage(channel, 7, 7, "third");
        writer.close();
        file = out.str();
        records = walk(file);
    }

    FakeClock clock;
    std::ostringstream out;
    uint16_t channel = 0, other = 0;
    std::string file;
    std::vector<WalkedRecord> records;
};

TEST_F(WrittenFile, EndsWithAFooterAndTheMagic) {
    ASSERT_GE(file.size(), 8u + 29u);
    EXPECT_EQ(file.substr(file.size() - 8), std::string("\x89MCAP0\r\n"));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().opcode, mcap::kFooter);
    EXPECT_EQ(records.back().end(), file.size() - 8);
}

TEST_F(WrittenFile, ChunkHoldsTheMessagesWithTheirCrcAndTimes) {
    auto chunks = recordsOf(records, mcap::kChunk);
    ASSERT_EQ(chunks.size(), 1u);
    const std::string& c = chunks[0].content;
    EXPECT_EQ(littleEndian(c, 0, 8), 5u);                   // start time
    EXPECT_EQ(littleEndian(c, 8, 8), 0x0102030405060708u);  // end time
    uint64_t size = littleEndian(c, 16, 8);
    uint32_t crc = static_cast<uint32_t>(littleEndian(c, 24, 4));
    EXPECT_EQ(littleEndian(c, 28, 4), 0u);  // compression ""
    EXPECT_EQ(littleEndian(c, 32, 8), size);
    std::string inner = c.substr(40);
    ASSERT_EQ(inner.size(), size);
    EXPECT_EQ(crc, crcOf(inner));
    auto messages = walk(std::string(8, '\0') + inner);
    ASSERT_EQ(messages.size(), 3u);
    // channel, sequence per channel, log time, publish time, data
    EXPECT_EQ(messages[0].content, std::string("\x01\0\0\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01"
                                               "\x09\0\0\0\0\0\0\0first",
                                               2 + 4 + 8 + 8 + 5));
    EXPECT_EQ(littleEndian(messages[2].content, 2, 4), 1u) << "second message of its channel";
    EXPECT_EQ(littleEndian(messages[1].content, 2, 4), 0u);
}

TEST_F(WrittenFile, MessageIndexesPointAtEachMessageInTheChunk) {
    auto chunk = recordsOf(records, mcap::kChunk).at(0);
    std::string inner = chunk.content.substr(40);
    auto indexes = recordsOf(records, mcap::kMessageIndex);
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_EQ(indexes[0].offset, chunk.end()) << "indexes follow their chunk";
    for (const auto& index : indexes) {
        const uint16_t id = static_cast<uint16_t>(littleEndian(index.content, 0, 2));
        const uint64_t bytes = littleEndian(index.content, 2, 4);
        ASSERT_EQ(index.content.size(), 6 + bytes);
        for (std::size_t at = 6; at < index.content.size(); at += 16) {
            uint64_t offset = littleEndian(index.content, at + 8, 8);
            ASSERT_LT(offset + 9, inner.size());
            EXPECT_EQ(inner[offset], mcap::kMessage);
            EXPECT_EQ(littleEndian(inner, offset + 9, 2), id);
            EXPECT_EQ(littleEndian(inner, offset + 9 + 6, 8), littleEndian(index.content, at, 8));
        }
    }
}

TEST_F(WrittenFile, DataEndCarriesTheCrcOfEverythingBeforeIt) {
    auto dataEnd = recordsOf(records, mcap::kDataEnd).at(0);
    EXPECT_EQ(littleEndian(dataEnd.content, 0, 4),
              crcOf(std::string_view(file).substr(0, dataEnd.offset)));
}

TEST_F(WrittenFile, FooterLocatesTheSummaryAndItsCrc) {
    const WalkedRecord& footer = records.back();
    uint64_t summaryStart = littleEndian(footer.content, 0, 8);
    uint64_t offsetsStart = littleEndian(footer.content, 8, 8);
    uint32_t crc = static_cast<uint32_t>(littleEndian(footer.content, 16, 4));
    EXPECT_EQ(summaryStart, recordsOf(records, mcap::kDataEnd).at(0).end());
    EXPECT_EQ(crc, crcOf(std::string_view(file).substr(summaryStart,
                                                       footer.offset + 9 + 16 - summaryStart)));

    // Every group of the summary is named by an offset record that spans it exactly.
    std::vector<uint8_t> groups;
    for (const auto& record : records) {
        if (record.opcode != mcap::kSummaryOffset) continue;
        EXPECT_GE(record.offset, offsetsStart);
        uint8_t opcode = static_cast<uint8_t>(record.content[0]);
        uint64_t start = littleEndian(record.content, 1, 8),
                 length = littleEndian(record.content, 9, 8);
        groups.push_back(opcode);
        for (const auto& member : records)
            if (member.offset >= start && member.offset < start + length) {
                EXPECT_EQ(member.opcode, opcode);
            }
    }
    EXPECT_EQ(groups, (std::vector<uint8_t>{mcap::kSchema, mcap::kChannel, mcap::kStatistics,
                                            mcap::kChunkIndex}));
}

TEST_F(WrittenFile, StatisticsCountEveryMessagePerChannel) {
    auto statistics = recordsOf(records, mcap::kStatistics).at(0).content;
    EXPECT_EQ(littleEndian(statistics, 0, 8), 3u);   // messages
    EXPECT_EQ(littleEndian(statistics, 8, 2), 1u);   // schemas
    EXPECT_EQ(littleEndian(statistics, 10, 4), 2u);  // channels
    EXPECT_EQ(littleEndian(statistics, 22, 4), 1u);  // chunks
    EXPECT_EQ(littleEndian(statistics, 26, 8), 5u);  // first time
    EXPECT_EQ(littleEndian(statistics, 34, 8), 0x0102030405060708u);
    EXPECT_EQ(statistics.substr(42), std::string("\x14\0\0\0"
                                                 "\x01\0\x02\0\0\0\0\0\0\0"
                                                 "\x02\0\x01\0\0\0\0\0\0\0",
                                                 24));
}

TEST_F(WrittenFile, ChunkIndexLocatesItsChunkAndIndexes) {
    auto chunk = recordsOf(records, mcap::kChunk).at(0);
    auto indexes = recordsOf(records, mcap::kMessageIndex);
    auto index = recordsOf(records, mcap::kChunkIndex).at(0).content;
    EXPECT_EQ(littleEndian(index, 16, 8), chunk.offset);
    EXPECT_EQ(littleEndian(index, 24, 8), chunk.end() - chunk.offset);
    ASSERT_EQ(littleEndian(index, 32, 4), 20u);  // two channels, 10 bytes each
    EXPECT_EQ(littleEndian(index, 36 + 2, 8), indexes[0].offset);
    EXPECT_EQ(littleEndian(index, 46 + 2, 8), indexes[1].offset);
    EXPECT_EQ(littleEndian(index, 56, 8), indexes[1].end() - indexes[0].offset);
}

TEST_F(WrittenFile, SchemasAndChannelsComeBeforeAnyChunk) {
    std::size_t firstChunk = recordsOf(records, mcap::kChunk).at(0).offset;
    EXPECT_LT(recordsOf(records, mcap::kSchema).at(0).offset, firstChunk);
    EXPECT_LT(recordsOf(records, mcap::kChannel).at(1).offset, firstChunk);
}

TEST(McapWriter, ChunkClosesOnceItIsASecondOld) {
    FakeClock clock;
    std::ostringstream out;
    McapWriter writer(out, "t.mcap", testOptions(clock));
    uint16_t channel = writer.addChannel(0, "/a", "x");
    writer.writeMessage(channel, 1, 1, "a");
    clock.now += std::chrono::milliseconds(999);
    writer.flushIfDue();
    EXPECT_TRUE(recordsOf(walk(out.str()), mcap::kChunk).empty());
    clock.now += std::chrono::milliseconds(1);
    writer.flushIfDue();
    EXPECT_EQ(recordsOf(walk(out.str()), mcap::kChunk).size(), 1u);
    // A write after the age closes the chunk it joins.
    writer.writeMessage(channel, 2, 2, "b");
    clock.now += std::chrono::seconds(1);
    writer.writeMessage(channel, 3, 3, "c");
    EXPECT_EQ(recordsOf(walk(out.str()), mcap::kChunk).size(), 2u);
}

TEST(McapWriter, ChunkClosesAtItsSize) {
    FakeClock clock;
    std::ostringstream out;
    McapWriter writer(out, "t.mcap", testOptions(clock, 100));
    uint16_t channel = writer.addChannel(0, "/a", "x");
    for (int i = 0; i < 10; ++i) writer.writeMessage(channel, i, i, std::string(40, 'x'));
    // Each message record is 9 + 22 + 40 = 71 bytes: two fill a chunk past 100.
    EXPECT_EQ(writer.chunksWritten(), 5u);
}

TEST(McapWriter, WriteThatFailsNamesTheFile) {
    FakeClock clock;
    std::ostringstream out;
    McapWriter writer(out, "full.mcap", testOptions(clock));
    uint16_t channel = writer.addChannel(0, "/a", "x");
    writer.writeMessage(channel, 1, 1, "a");
    out.setstate(std::ios::badbit);
    try {
        writer.close();
        FAIL() << "close wrote to a failed stream";
    } catch (const ToolError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("cannot write recording full.mcap: ", 0), 0u)
            << error.what();
    }
}

// A chunk closed by its size is written on the writer's own threads: a write that fails
// there is still the caller's error, at its next call that writes.
TEST(McapWriter, WriteThatFailsOnTheChunkThreadsIsThrownLater) {
    FakeClock clock;
    std::ostringstream out;
    McapWriter writer(out, "full.mcap", testOptions(clock, 100));
    uint16_t channel = writer.addChannel(0, "/a", "x");
    out.setstate(std::ios::badbit);
    try {
        // Two messages fill a chunk: after ten, only the chunk threads have written.
        for (int i = 0; i < 10; ++i) writer.writeMessage(channel, i, i, std::string(40, 'x'));
        writer.flushChunk();
        FAIL() << "the chunk threads' failed writes went unreported";
    } catch (const ToolError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("cannot write recording full.mcap: ", 0), 0u)
            << error.what();
    }
}

}  // namespace
}  // namespace wenlox::test
