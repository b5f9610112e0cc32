// The top-level records of a file of the container format, walked by their framing only,
// so that a suite can look at the bytes the writer produced.
#ifndef WENLOX_TESTS_FORMATS_MCAPWALK_H
#define WENLOX_TESTS_FORMATS_MCAPWALK_H

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wenlox::test {

inline uint64_t littleEndian(std::string_view bytes, std::size_t offset, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

inline uint32_t crcOf(std::string_view bytes) {
    return static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

struct WalkedRecord {
    uint8_t opcode;
    std::size_t offset;  // of the opcode in the file
    std::string content;
    std::size_t end() const { return offset + 9 + content.size(); }
};

// Records from byte 8 on, up to the trailing magic or the first record cut short.
inline std::vector<WalkedRecord> walk(std::string_view file) {
    std::vector<WalkedRecord> records;
    std::size_t at = 8;
    while (at + 9 <= file.size()) {
        uint64_t length = littleEndian(file, at + 1, 8);
        if (at + 9 + length > file.size()) break;
        records.push_back(
            {static_cast<uint8_t>(file[at]), at, std::string(file.substr(at + 9, length))});
        at += 9 + length;
    }
    return records;
}

inline std::vector<WalkedRecord> recordsOf(const std::vector<WalkedRecord>& all, uint8_t opcode) {
    std::vector<WalkedRecord> found;
    for (const auto& record : all)
        if (record.opcode == opcode) found.push_back(record);
    return found;
}

}  // namespace wenlox::test

#endif
