// Reads a file of the container format front to back, as it was written: messages in file
// order, chunks decompressed and checked against their CRCs. A file cut off (by a crash,
// say) gives every message of its whole records and then ends, marked truncated.
#ifndef WENLOX_TOOLS_FORMATS_MCAPREADER_H
#define WENLOX_TOOLS_FORMATS_MCAPREADER_H

#include <cstdint>
#include <deque>
#include <istream>
#include <map>
#include <string>

namespace wenlox::tools::formats {

struct McapMessage {
    uint16_t channelId = 0;
    uint32_t sequence = 0;
    uint64_t logTime = 0;
    uint64_t publishTime = 0;
    std::string data;
};

struct McapChannel {
    uint16_t id = 0;
    uint16_t schemaId = 0;
    std::string topic;
    std::string messageEncoding;
};

class McapReader {
public:
    // A record that claims more than this is taken for damage, not read.
    static constexpr uint64_t kMaxRecordBytes = 1u << 30;

    // Checks the magic. Throws ToolError when the input is no such file; later, when a
    // record is malformed or a chunk fails its CRC.
    McapReader(std::istream& in, std::string name);

    // The next message; false at the end of the data.
    bool next(McapMessage& message);

    const McapChannel* channel(uint16_t id) const;
    // The file ended inside a record, or before its data section was closed.
    bool truncated() const { return truncated_; }
    const std::string& library() const { return library_; }
    uint64_t chunksRead() const { return chunksRead_; }

private:
    bool readRecord(uint8_t& opcode, std::string& content);
    void take(uint8_t opcode, const std::string& content, bool insideChunk);
    void readChunk(const std::string& content);
    [[noreturn]] void malformed(const char* what) const;

    std::istream& in_;
    std::string name_;
    uint64_t offset_ = 0;        // of the next record in the file
    uint64_t recordOffset_ = 0;  // of the record being parsed
    std::map<uint16_t, McapChannel> channels_;
    std::deque<McapMessage> pending_;
    std::string library_;
    uint64_t chunksRead_ = 0;
    bool ended_ = false;
    bool truncated_ = false;
};

}  // namespace wenlox::tools::formats

#endif
