// A writer of the robotics ecosystem's container format, as a recording is made: messages
// go into chunks with message indexes, and closing adds the summary (schemas, channels,
// statistics, metadata and chunk indexes, with the offsets of each group) and the footer, so
// that a reader can seek at once.
//
// A chunk is closed when it holds `chunkBytes` of records, or when it is `chunkAge` old at
// the next write of another log time or flushIfDue; each closed chunk is handed to the operating
// system at once, so a file cut off by a crash keeps every whole chunk. A chunk closed by its size
// is compressed on one of two threads of the writer's own while the next one fills, and written
// out in its turn (two at a time: the next to close waits for the older one); every other call
// that writes waits for them first, and a write that failed there is thrown by the next call.
// Schemas and channels are written outside chunks, ahead of any message that uses them, so that a
// reader of a cut file knows every channel it meets.
#ifndef WENLOX_TOOLS_FORMATS_MCAPWRITER_H
#define WENLOX_TOOLS_FORMATS_MCAPWRITER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Compression.h"

namespace wenlox::tools::formats {

using MetadataMap = std::map<std::string, std::string>;

// The version the build names, or "unknown".
std::string wenloxVersion();

struct McapWriterOptions {
    std::size_t chunkBytes = 1u << 20;
    std::chrono::steady_clock::duration chunkAge = std::chrono::seconds(1);
    Compression compression = defaultCompression();
    std::string library = "wenlox " + wenloxVersion();
    std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
};

class McapWriter {
public:
    // Writes the magic and the header. `name` names the output in errors. Every write that
    // fails throws ToolError.
    McapWriter(std::ostream& out, std::string name, McapWriterOptions options = {});
    // Closes the file if close was not called; errors are then lost.
    ~McapWriter();
    McapWriter(const McapWriter&) = delete;
    McapWriter& operator=(const McapWriter&) = delete;

    uint16_t addSchema(std::string_view name, std::string_view encoding, std::string_view data);
    // `schemaId` 0: the channel has no schema.
    uint16_t addChannel(uint16_t schemaId, std::string_view topic, std::string_view messageEncoding,
                        const MetadataMap& metadata = {});
    void addMetadata(const std::string& name, const MetadataMap& entries);

    void writeMessage(uint16_t channelId, uint64_t logTime, uint64_t publishTime,
                      std::string_view data);

    // Closes the open chunk when it has reached its age. For a caller that waits for input:
    // call it while nothing arrives.
    void flushIfDue();
    void flushChunk();

    void close();
    bool closed() const { return closed_; }
    uint64_t chunksWritten() const { return chunksClosed_; }

private:
    struct Chunk {
        std::string records;
        uint64_t startTime = 0;
        uint64_t endTime = 0;
        std::map<uint16_t, std::vector<std::pair<uint64_t, uint64_t>>> index;
        std::chrono::steady_clock::time_point openedAt;
        bool empty() const { return records.empty(); }
    };

    struct Compressed {
        std::string bytes;
        uint32_t crc = 0;  // of the records, uncompressed
    };
    struct Job {
        Chunk chunk;
        uint64_t number = 0;  // in the order the chunks closed
    };

    // Hands the open chunk to the chunk threads, once there is room among them.
    void handChunkOver();
    // Waits until the chunk threads have written every chunk handed over; throws what
    // failed there.
    void waitForChunkThreads();
    void writeChunksWhileRunning();
    Compressed compressChunk(const Chunk& chunk) const;
    void writeChunk(const Chunk& chunk, const Compressed& compressed);
    void emit(const std::string& bytes);
    void emitSummaryGroup(uint8_t opcode, const std::vector<std::string>& records,
                          std::vector<std::string>& offsets);

    std::ostream& out_;
    std::string name_;
    McapWriterOptions options_;
    uint64_t position_ = 0;
    uint32_t dataCrc_ = 0;
    bool inDataSection_ = true;
    bool inSummary_ = false;
    uint32_t summaryCrc_ = 0;
    bool closed_ = false;

    std::vector<std::string> schemaRecords_;
    std::vector<std::string> channelRecords_;
    std::vector<std::string> metadataIndexes_;
    std::vector<std::string> chunkIndexes_;
    std::map<uint16_t, uint32_t> sequences_;
    std::map<uint16_t, uint64_t> channelCounts_;
    uint64_t messageCount_ = 0;
    uint64_t firstTime_ = UINT64_MAX;
    uint64_t lastTime_ = 0;
    Chunk chunk_;
    uint64_t chunksClosed_ = 0;
    uint64_t lastLogTime_ = UINT64_MAX;

    // The chunks handed to the chunk threads. The one whose turn it is to be written alone
    // touches the output and the summary's records, and only while chunks are in flight.
    std::mutex chunkMutex_;
    std::condition_variable chunkChanged_;
    std::deque<Job> jobs_;      // waiting for a thread
    std::size_t inFlight_ = 0;  // handed over and not yet written
    uint64_t handedOver_ = 0;   // the number of the next chunk handed over
    uint64_t nextToWrite_ = 0;  // the number of the next chunk to be written out
    bool stopping_ = false;
    std::exception_ptr chunkError_;
    std::vector<std::thread> chunkThreads_;
};

}  // namespace wenlox::tools::formats

#endif
