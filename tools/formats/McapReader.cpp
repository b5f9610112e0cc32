#include "McapReader.h"

#include <zlib.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "Compression.h"
#include "McapFormat.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools::formats {

namespace {

// Reads fields from a record's content; every read checks what is left, so a short
// record fails instead of reading past its end.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

    bool u16(uint16_t& value) { return unsignedLE(value, 2); }
    bool u32(uint32_t& value) { return unsignedLE(value, 4); }
    bool u64(uint64_t& value) { return unsignedLE(value, 8); }
    bool string(std::string& text) {
        uint32_t length = 0;
        std::string_view bytes;
        if (!u32(length) || !span(length, bytes)) return false;
        text.assign(bytes);
        return true;
    }
    bool span(uint64_t length, std::string_view& bytes) {
        if (length > bytes_.size()) return false;
        bytes = bytes_.substr(0, length);
        bytes_.remove_prefix(length);
        return true;
    }
    std::string_view rest() const { return bytes_; }

private:
    template <class T>
    bool unsignedLE(T& value, int width) {
        if (bytes_.size() < static_cast<std::size_t>(width)) return false;
        value = static_cast<T>(
            mcap::readUnsignedLE(reinterpret_cast<const unsigned char*>(bytes_.data()), width));
        bytes_.remove_prefix(width);
        return true;
    }
    std::string_view bytes_;
};

uint32_t crcOf(std::string_view bytes) {
    return static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

McapReader::McapReader(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {
    char magic[mcap::kMagicLength];
    in_.read(magic, sizeof(magic));
    if (in_.gcount() != static_cast<std::streamsize>(sizeof(magic)) ||
        std::memcmp(magic, mcap::kMagic, sizeof(magic)) != 0) {
        if (in_.bad()) throw ToolError("read recording", name_, lastFileErrorText());
        throw ToolError("read recording", name_, "it does not start with the MCAP magic");
    }
    offset_ = sizeof(magic);
}

void McapReader::malformed(const char* what) const {
    throw ToolError(
        "read recording", name_,
        std::string("malformed ") + what + " record at byte " + std::to_string(recordOffset_));
}

bool McapReader::readRecord(uint8_t& opcode, std::string& content) {
    unsigned char prefix[mcap::kRecordPrefixLength];
    in_.read(reinterpret_cast<char*>(prefix), sizeof(prefix));
    std::streamsize got = in_.gcount();
    if (in_.bad()) throw ToolError("read recording", name_, lastFileErrorText());
    if (got == 0) return false;
    recordOffset_ = offset_;
    if (got != static_cast<std::streamsize>(sizeof(prefix))) return truncated_ = true, false;
    opcode = prefix[0];
    uint64_t length = mcap::readUnsignedLE(prefix + 1, 8);
    if (length > kMaxRecordBytes)
        throw ToolError("read recording", name_,
                        "the record at byte " + std::to_string(recordOffset_) + " claims " +
                            std::to_string(length) + " bytes");
    content.resize(length);
    in_.read(content.data(), static_cast<std::streamsize>(length));
    if (in_.bad()) throw ToolError("read recording", name_, lastFileErrorText());
    if (static_cast<uint64_t>(in_.gcount()) != length) return truncated_ = true, false;
    offset_ += sizeof(prefix) + length;
    return true;
}

bool McapReader::next(McapMessage& message) {
    std::string content;
    while (pending_.empty() && !ended_) {
        uint8_t opcode = 0;
        if (!readRecord(opcode, content)) {
            // A file that stops before its data section is closed was cut off.
            truncated_ = true;
            ended_ = true;
            break;
        }
        if (opcode == mcap::kDataEnd || opcode == mcap::kFooter) {
            ended_ = true;
            break;
        }
        take(opcode, content, false);
    }
    if (pending_.empty()) return false;
    message = std::move(pending_.front());
    pending_.pop_front();
    return true;
}

void McapReader::take(uint8_t opcode, const std::string& content, bool insideChunk) {
    FieldReader fields(content);
    switch (opcode) {
    case mcap::kHeader: {
        std::string profile;
        if (!fields.string(profile) || !fields.string(library_)) malformed("header");
        return;
    }
    case mcap::kChannel: {
        McapChannel channel;
        if (!fields.u16(channel.id) || !fields.u16(channel.schemaId) ||
            !fields.string(channel.topic) || !fields.string(channel.messageEncoding))
            malformed("channel");
        channels_[channel.id] = std::move(channel);
        return;
    }
    case mcap::kMessage: {
        McapMessage message;
        if (!fields.u16(message.channelId) || !fields.u32(message.sequence) ||
            !fields.u64(message.logTime) || !fields.u64(message.publishTime))
            malformed("message");
        message.data.assign(fields.rest());
        pending_.push_back(std::move(message));
        return;
    }
    case mcap::kChunk:
        if (insideChunk) malformed("chunk");
        return readChunk(content);
    default:
        return;  // schemas, indexes, metadata: not needed to read the messages in order
    }
}

void McapReader::readChunk(const std::string& content) {
    FieldReader fields(content);
    uint64_t startTime = 0, endTime = 0, uncompressedSize = 0, compressedSize = 0;
    uint32_t crc = 0;
    std::string compression;
    std::string_view compressed;
    if (!fields.u64(startTime) || !fields.u64(endTime) || !fields.u64(uncompressedSize) ||
        !fields.u32(crc) || !fields.string(compression) || !fields.u64(compressedSize) ||
        !fields.span(compressedSize, compressed) || uncompressedSize > kMaxRecordBytes)
        malformed("chunk");
    if (!canDecompress(compression))
        throw ToolError("read recording", name_,
                        "the chunk at byte " + std::to_string(recordOffset_) +
                            " is compressed with '" + compression +
                            "', which this build of wenlox does not read");
    std::optional<std::string> records = decompress(compression, compressed, uncompressedSize);
    if (!records)
        throw ToolError("read recording", name_,
                        "the chunk at byte " + std::to_string(recordOffset_) +
                            " does not decompress (compression '" + compression + "')");
    // A CRC of 0 means the writer did not compute one.
    if (crc != 0 && crcOf(*records) != crc)
        throw ToolError("read recording", name_,
                        "the chunk at byte " + std::to_string(recordOffset_) + " fails its CRC");
    FieldReader inner(*records);
    while (!inner.rest().empty()) {
        std::string_view prefix;
        if (!inner.span(mcap::kRecordPrefixLength, prefix)) malformed("chunk");
        auto bytes = reinterpret_cast<const unsigned char*>(prefix.data());
        std::string_view body;
        if (!inner.span(mcap::readUnsignedLE(bytes + 1, 8), body)) malformed("chunk");
        take(bytes[0], std::string(body), true);
    }
    ++chunksRead_;
}

const McapChannel* McapReader::channel(uint16_t id) const {
    auto found = channels_.find(id);
    return found == channels_.end() ? nullptr : &found->second;
}

}  // namespace wenlox::tools::formats
