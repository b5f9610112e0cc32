// The one rule for what a path given as a recording holds, for every tool that reads one
// (wenlox-recv --input, wenlox-play, wenlox-convert) or writes one. A device such as
// /dev/zero would be read for ever and a folder not at all, so they are refused before
// reading starts. A FIFO is read as a .rec stream: looking into it would take its first
// bytes. A regular file is a .mcap recording when it starts with the container's magic,
// whatever its name, and a .rec stream otherwise.
#ifndef WENLOX_TOOLS_COMMON_RECORDINGFILEKIND_H
#define WENLOX_TOOLS_COMMON_RECORDINGFILEKIND_H

#include <optional>
#include <string>

namespace wenlox::tools {

enum class RecordingKind { rec, mcap };

// What the container's writer puts first, and what tells its files.
constexpr unsigned char kMcapMagic[8] = {0x89, 'M', 'C', 'A', 'P', '0', '\r', '\n'};

struct RecordingFileKind {
    RecordingKind kind = RecordingKind::rec;
    // For a regular file read as a .rec whose first byte is no record type, what it looks
    // like instead ("starts with '{': a model file? run it with wenlox-sim"); empty for
    // anything else. wenlox-convert refuses such a file before writing; the receiving tools
    // read it as any stream and say where its framing is lost.
    std::string unlike;
};

// Throws ToolError ("open recording", path, what the path is instead) for a path that
// exists and can be no recording. A missing or unreadable path is a .rec, left to the open.
RecordingFileKind recordingFileKindOf(const std::string& path);

// Only the refusal above, for a reader that opens the path itself as a .rec.
void requireRecordingFileKind(const std::string& path);

// The kind a recording's name asks for, by its extension in any case (.rec or .mcap).
std::optional<RecordingKind> recordingKindByName(const std::string& path);

}  // namespace wenlox::tools

#endif
