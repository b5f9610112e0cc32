#include "RecordingFileKind.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "ToolError.h"
#include "records/WireFormat.h"

namespace wenlox::tools {

namespace {

const char* kindName(std::filesystem::file_type type) {
    switch (type) {
    case std::filesystem::file_type::directory:
        return "a folder";
    case std::filesystem::file_type::character:
        return "a character device";
    case std::filesystem::file_type::block:
        return "a block device";
    case std::filesystem::file_type::socket:
        return "a socket";
    default:
        return "no regular file";
    }
}

std::string lookOfFirstByte(unsigned char first) {
    if (first == '{') return "starts with '{': a model file? run it with wenlox-sim";
    if (first >= 0x20 && first < 0x7f)
        return std::string("starts with '") + static_cast<char>(first) +
               "': a text? a recording starts with a record type byte";
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", first);
    return std::string("starts with the byte ") + code +
           ", which is no record type: no recording of the stream";
}

}  // namespace

void requireRecordingFileKind(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return;
    const std::filesystem::file_type type = status.type();
    if (type == std::filesystem::file_type::regular || type == std::filesystem::file_type::fifo)
        return;
    throw ToolError(
        "open recording", path,
        std::string("it is ") + kindName(type) + ", not a recording (a regular file or a FIFO)");
}

RecordingFileKind recordingFileKindOf(const std::string& path) {
    requireRecordingFileKind(path);
    RecordingFileKind file;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return file;
    std::ifstream in(path, std::ios::binary);
    char start[sizeof kMcapMagic] = {};
    in.read(start, sizeof start);
    const std::streamsize count = in.gcount();
    if (count == static_cast<std::streamsize>(sizeof start) &&
        std::memcmp(start, kMcapMagic, sizeof start) == 0) {
        file.kind = RecordingKind::mcap;
        return file;
    }
    // An empty file is an empty recording.
    const unsigned char first = static_cast<unsigned char>(start[0]);
    if (count > 0 && wire::messageLength(first) == 0) file.unlike = lookOfFirstByte(first);
    return file;
}

std::optional<RecordingKind> recordingKindByName(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mcap") return RecordingKind::mcap;
    if (extension == ".rec") return RecordingKind::rec;
    return std::nullopt;
}

}  // namespace wenlox::tools
