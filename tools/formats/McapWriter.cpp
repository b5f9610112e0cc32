#include "McapWriter.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "McapFormat.h"
#include "tools/common/ToolError.h"
#include "wenlox/Version.h"

namespace wenlox::tools::formats {

namespace {

using mcap::FieldWriter;

uint32_t crcUpdate(uint32_t crc, std::string_view bytes) {
    return static_cast<uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()),
                                         static_cast<uInt>(bytes.size())));
}

void writeStringMap(FieldWriter& out, const MetadataMap& entries) {
    FieldWriter map;
    for (const auto& [key, value] : entries) {
        map.string(key);
        map.string(value);
    }
    out.u32(static_cast<uint32_t>(map.size()));
    out.raw(map.bytes());
}

}  // namespace

std::string wenloxVersion() {
#ifdef WENLOX_VERSION
    return WENLOX_VERSION;
#else
    return "unknown";
#endif
}

McapWriter::McapWriter(std::ostream& out, std::string name, McapWriterOptions options)
    : out_(out), name_(std::move(name)), options_(std::move(options)) {
    emit(std::string(reinterpret_cast<const char*>(mcap::kMagic), mcap::kMagicLength));
    FieldWriter header;
    header.string("");  // no well-known profile fits a private stream
    header.string(options_.library);
    emit(mcap::record(mcap::kHeader, header.bytes()));
}

namespace {

constexpr std::size_t kChunkThreads = 2;

}  // namespace

McapWriter::~McapWriter() {
    if (!closed_) {
        try {
            close();
        } catch (...) {
            // A destructor cannot report; a caller who cares calls close itself.
        }
    }
    {
        std::lock_guard<std::mutex> lock(chunkMutex_);
        stopping_ = true;
    }
    chunkChanged_.notify_all();
    for (std::thread& thread : chunkThreads_) thread.join();
}

void McapWriter::handChunkOver() {
    std::unique_lock<std::mutex> lock(chunkMutex_);
    chunkChanged_.wait(lock, [this] { return inFlight_ < kChunkThreads; });
    if (chunkError_) std::rethrow_exception(std::exchange(chunkError_, nullptr));
    // Threads first: one that cannot be started leaves no job behind for nobody to do.
    while (chunkThreads_.size() < kChunkThreads)
        chunkThreads_.emplace_back([this] { writeChunksWhileRunning(); });
    jobs_.push_back(Job{std::move(chunk_), handedOver_++});
    chunk_ = Chunk();
    ++inFlight_;
    ++chunksClosed_;
    lock.unlock();
    chunkChanged_.notify_all();
}

void McapWriter::waitForChunkThreads() {
    std::unique_lock<std::mutex> lock(chunkMutex_);
    chunkChanged_.wait(lock, [this] { return inFlight_ == 0; });
    if (chunkError_) std::rethrow_exception(std::exchange(chunkError_, nullptr));
}

// Compressing takes most of a chunk's time and needs nothing but the chunk, so two go on
// at once; writing out takes turns, in the order the chunks closed.
void McapWriter::writeChunksWhileRunning() {
    std::unique_lock<std::mutex> lock(chunkMutex_);
    for (;;) {
        chunkChanged_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        std::exception_ptr error;
        Compressed compressed;
        try {
            compressed = compressChunk(job.chunk);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        chunkChanged_.wait(lock, [&] { return nextToWrite_ == job.number; });
        lock.unlock();
        if (!error) {
            try {
                writeChunk(job.chunk, compressed);
            } catch (...) {
                error = std::current_exception();
            }
        }
        lock.lock();
        if (error && !chunkError_) chunkError_ = error;
        ++nextToWrite_;
        --inFlight_;
        chunkChanged_.notify_all();
    }
}

void McapWriter::emit(const std::string& bytes) {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_) throw ToolError("write recording", name_, lastFileErrorText());
    position_ += bytes.size();
    if (inDataSection_) dataCrc_ = crcUpdate(dataCrc_, bytes);
    if (inSummary_) summaryCrc_ = crcUpdate(summaryCrc_, bytes);
}

uint16_t McapWriter::addSchema(std::string_view name, std::string_view encoding,
                               std::string_view data) {
    const uint16_t id = static_cast<uint16_t>(schemaRecords_.size() + 1);
    FieldWriter schema;
    schema.u16(id);
    schema.string(name);
    schema.string(encoding);
    schema.string(data);
    schemaRecords_.push_back(mcap::record(mcap::kSchema, schema.bytes()));
    flushChunk();
    emit(schemaRecords_.back());
    return id;
}

uint16_t McapWriter::addChannel(uint16_t schemaId, std::string_view topic,
                                std::string_view messageEncoding, const MetadataMap& metadata) {
    const uint16_t id = static_cast<uint16_t>(channelRecords_.size() + 1);
    FieldWriter channel;
    channel.u16(id);
    channel.u16(schemaId);
    channel.string(topic);
    channel.string(messageEncoding);
    writeStringMap(channel, metadata);
    channelRecords_.push_back(mcap::record(mcap::kChannel, channel.bytes()));
    channelCounts_[id] = 0;
    flushChunk();
    emit(channelRecords_.back());
    return id;
}

void McapWriter::addMetadata(const std::string& name, const MetadataMap& entries) {
    FieldWriter metadata;
    metadata.string(name);
    writeStringMap(metadata, entries);
    std::string bytes = mcap::record(mcap::kMetadata, metadata.bytes());
    flushChunk();
    FieldWriter index;
    index.u64(position_);
    index.u64(bytes.size());
    index.string(name);
    metadataIndexes_.push_back(mcap::record(mcap::kMetadataIndex, index.bytes()));
    emit(bytes);
}

namespace {

template <class Unsigned>
char* putLE(char* at, Unsigned value) {
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
        *at++ = static_cast<char>((value >> (8 * i)) & 0xFF);
    return at;
}

// A message record written straight into the chunk: a recording holds a few of them for
// every record of the stream, too many to build each in strings of its own first.
void appendMessageRecord(std::string& records, uint16_t channelId, uint32_t sequence,
                         uint64_t logTime, uint64_t publishTime, std::string_view data) {
    char header[1 + 8 + 2 + 4 + 8 + 8];
    char* at = header;
    *at++ = static_cast<char>(mcap::kMessage);
    at = putLE<uint64_t>(at, sizeof header - 9 + data.size());
    at = putLE(at, channelId);
    at = putLE(at, sequence);
    at = putLE(at, logTime);
    putLE(at, publishTime);
    records.append(header, sizeof header);
    records.append(data);
}

}  // namespace

void McapWriter::writeMessage(uint16_t channelId, uint64_t logTime, uint64_t publishTime,
                              std::string_view data) {
    if (chunk_.empty()) {
        // Room for the whole chunk at once, instead of growing it copy by copy. The message
        // that crosses chunkBytes goes in too, and with many objects a time stamp's transforms
        // are tens of KiB: twice the size keeps that one from copying the whole chunk again.
        // Pages the chunk never reaches are never touched.
        chunk_.records.reserve(2 * options_.chunkBytes + sizeof(uint64_t) * 8 + data.size());
        chunk_.openedAt = options_.clock();
        chunk_.startTime = logTime;
        chunk_.endTime = logTime;
    }
    chunk_.index[channelId].emplace_back(logTime, chunk_.records.size());
    appendMessageRecord(chunk_.records, channelId, sequences_[channelId]++, logTime, publishTime,
                        data);
    chunk_.startTime = std::min(chunk_.startTime, logTime);
    chunk_.endTime = std::max(chunk_.endTime, logTime);

    ++messageCount_;
    ++channelCounts_[channelId];
    firstTime_ = std::min(firstTime_, logTime);
    lastTime_ = std::max(lastTime_, logTime);

    if (chunk_.records.size() >= options_.chunkBytes) return handChunkOver();
    // A recording writes a few messages for every record of a time stamp: the clock is
    // read once per time stamp.
    if (logTime != lastLogTime_) flushIfDue();
    lastLogTime_ = logTime;
}

void McapWriter::flushIfDue() {
    if (!chunk_.empty() && options_.clock() - chunk_.openedAt >= options_.chunkAge) flushChunk();
}

void McapWriter::flushChunk() {
    waitForChunkThreads();
    if (chunk_.empty()) return;
    Chunk chunk = std::move(chunk_);
    chunk_ = Chunk();
    ++chunksClosed_;
    writeChunk(chunk, compressChunk(chunk));
}

McapWriter::Compressed McapWriter::compressChunk(const Chunk& chunk) const {
    return Compressed{compress(options_.compression, chunk.records), crcUpdate(0, chunk.records)};
}

void McapWriter::writeChunk(const Chunk& chunk, const Compressed& compressed) {
    FieldWriter content;
    content.u64(chunk.startTime);
    content.u64(chunk.endTime);
    content.u64(chunk.records.size());
    content.u32(compressed.crc);
    content.string(compressionName(options_.compression));
    content.u64(compressed.bytes.size());
    content.raw(compressed.bytes);
    const uint64_t chunkStart = position_;
    const std::string chunkRecord = mcap::record(mcap::kChunk, content.bytes());
    emit(chunkRecord);

    FieldWriter indexOffsets;
    const uint64_t indexesStart = position_;
    for (const auto& [channelId, entries] : chunk.index) {
        FieldWriter index;
        index.u16(channelId);
        index.u32(static_cast<uint32_t>(entries.size() * 16));
        for (const auto& [time, offset] : entries) {
            index.u64(time);
            index.u64(offset);
        }
        indexOffsets.u16(channelId);
        indexOffsets.u64(position_);
        emit(mcap::record(mcap::kMessageIndex, index.bytes()));
    }

    FieldWriter chunkIndex;
    chunkIndex.u64(chunk.startTime);
    chunkIndex.u64(chunk.endTime);
    chunkIndex.u64(chunkStart);
    chunkIndex.u64(chunkRecord.size());
    chunkIndex.u32(static_cast<uint32_t>(indexOffsets.size()));
    chunkIndex.raw(indexOffsets.bytes());
    chunkIndex.u64(position_ - indexesStart);
    chunkIndex.string(compressionName(options_.compression));
    chunkIndex.u64(compressed.bytes.size());
    chunkIndex.u64(chunk.records.size());
    chunkIndexes_.push_back(mcap::record(mcap::kChunkIndex, chunkIndex.bytes()));

    out_.flush();
    if (!out_) throw ToolError("write recording", name_, lastFileErrorText());
}

void McapWriter::emitSummaryGroup(uint8_t opcode, const std::vector<std::string>& records,
                                  std::vector<std::string>& offsets) {
    if (records.empty()) return;
    const uint64_t start = position_;
    for (const std::string& record : records) emit(record);
    FieldWriter offset;
    offset.u8(opcode);
    offset.u64(start);
    offset.u64(position_ - start);
    offsets.push_back(mcap::record(mcap::kSummaryOffset, offset.bytes()));
}

void McapWriter::close() {
    if (closed_) return;
    flushChunk();
    FieldWriter dataEnd;
    dataEnd.u32(dataCrc_);
    emit(mcap::record(mcap::kDataEnd, dataEnd.bytes()));
    inDataSection_ = false;

    FieldWriter statistics;
    statistics.u64(messageCount_);
    statistics.u16(static_cast<uint16_t>(schemaRecords_.size()));
    statistics.u32(static_cast<uint32_t>(channelRecords_.size()));
    statistics.u32(0);  // attachments
    statistics.u32(static_cast<uint32_t>(metadataIndexes_.size()));
    statistics.u32(static_cast<uint32_t>(chunkIndexes_.size()));
    statistics.u64(messageCount_ ? firstTime_ : 0);
    statistics.u64(lastTime_);
    statistics.u32(static_cast<uint32_t>(channelCounts_.size() * 10));
    for (const auto& [channelId, count] : channelCounts_) {
        statistics.u16(channelId);
        statistics.u64(count);
    }

    const uint64_t summaryStart = position_;
    inSummary_ = true;
    std::vector<std::string> offsets;
    emitSummaryGroup(mcap::kSchema, schemaRecords_, offsets);
    emitSummaryGroup(mcap::kChannel, channelRecords_, offsets);
    emitSummaryGroup(mcap::kStatistics, {mcap::record(mcap::kStatistics, statistics.bytes())},
                     offsets);
    emitSummaryGroup(mcap::kMetadataIndex, metadataIndexes_, offsets);
    emitSummaryGroup(mcap::kChunkIndex, chunkIndexes_, offsets);
    const uint64_t summaryOffsetStart = position_;
    for (const std::string& offset : offsets) emit(offset);

    FieldWriter footer;
    footer.u8(mcap::kFooter);
    footer.u64(mcap::kFooterContentLength);
    footer.u64(summaryStart);
    footer.u64(summaryOffsetStart);
    // The summary's CRC runs from its first byte through the footer's last offset.
    emit(footer.bytes());
    inSummary_ = false;
    FieldWriter crc;
    crc.u32(summaryCrc_);
    emit(crc.bytes());
    emit(std::string(reinterpret_cast<const char*>(mcap::kMagic), mcap::kMagicLength));
    out_.flush();
    if (!out_) throw ToolError("write recording", name_, lastFileErrorText());
    closed_ = true;
}

}  // namespace wenlox::tools::formats
