// The container's framing: magic, record opcodes, and little-endian fields written and read
// with shifts on unsigned bytes, whatever the host's byte order.
#ifndef WENLOX_TOOLS_FORMATS_MCAPFORMAT_H
#define WENLOX_TOOLS_FORMATS_MCAPFORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/common/RecordingFileKind.h"

namespace wenlox::tools::formats::mcap {

// The file-kind rule tells a .mcap recording by its magic.
constexpr const unsigned char* kMagic = kMcapMagic;
constexpr std::size_t kMagicLength = sizeof(kMcapMagic);
// Opcode and content length before every record's content.
constexpr std::size_t kRecordPrefixLength = 1 + 8;
// The footer's content: summary_start, summary_offset_start, summary_crc.
constexpr std::size_t kFooterContentLength = 8 + 8 + 4;

enum Opcode : uint8_t {
    kHeader = 0x01,
    kFooter = 0x02,
    kSchema = 0x03,
    kChannel = 0x04,
    kMessage = 0x05,
    kChunk = 0x06,
    kMessageIndex = 0x07,
    kChunkIndex = 0x08,
    kStatistics = 0x0B,
    kMetadata = 0x0C,
    kMetadataIndex = 0x0D,
    kSummaryOffset = 0x0E,
    kDataEnd = 0x0F,
};

// Appends fields to a record's content.
class FieldWriter {
public:
    void u8(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    void u16(uint16_t value) { unsignedLE(value, 2); }
    void u32(uint32_t value) { unsignedLE(value, 4); }
    void u64(uint64_t value) { unsignedLE(value, 8); }
    void string(std::string_view text) {
        u32(static_cast<uint32_t>(text.size()));
        bytes_.append(text);
    }
    void raw(std::string_view bytes) { bytes_.append(bytes); }
    std::size_t size() const { return bytes_.size(); }
    const std::string& bytes() const { return bytes_; }
    std::string take() { return std::move(bytes_); }

private:
    void unsignedLE(uint64_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    std::string bytes_;
};

// A whole record: opcode, content length, content.
inline std::string record(Opcode opcode, std::string_view content) {
    FieldWriter out;
    out.u8(opcode);
    out.u64(content.size());
    out.raw(content);
    return out.take();
}

inline uint64_t readUnsignedLE(const unsigned char* bytes, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace wenlox::tools::formats::mcap

#endif
