#include "InputKind.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/common/RecordingFileKind.h"
#include "tools/common/ToolError.h"
#include "tools/formats/MessageFramer.h"
#include "tools/formats/RawReplay.h"

namespace wenlox::tools {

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

RecordingKind recordingKindOf(const std::string& path) {
    requireRecordingFileKind(path);
    // A FIFO is read once, as a .rec stream: looking into it would take its first bytes.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return RecordingKind::rec;
    if (formats::looksLikeMcap(path)) return RecordingKind::mcap;
    std::ifstream in(path, std::ios::binary);
    char first = 0;
    // An empty file is an empty recording.
    if (!in.get(first)) return RecordingKind::rec;
    const unsigned char type = static_cast<unsigned char>(first);
    if (formats::messageLength(type) == 0)
        throw ToolError("read recording", path, lookOfFirstByte(type));
    return RecordingKind::rec;
}

}  // namespace wenlox::tools
