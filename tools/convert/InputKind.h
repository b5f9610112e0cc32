// What an IN given to wenlox-convert holds: a .mcap file by its magic (whatever its name),
// a .rec stream by its first byte being a record type, or something else, which is refused
// before anything is written.
#ifndef WENLOX_TOOLS_CONVERT_INPUTKIND_H
#define WENLOX_TOOLS_CONVERT_INPUTKIND_H

#include <string>

namespace wenlox::tools {

enum class RecordingKind { rec, mcap };

// Throws ToolError ("read recording", path, what the file looks like instead) for a file
// that is no recording; a missing or unreadable file is left to the reader.
RecordingKind recordingKindOf(const std::string& path);

// What a file that starts with `first` looks like, for a file that is no recording:
// "starts with '{': a model file? run it with wenlox-sim".
std::string lookOfFirstByte(unsigned char first);

}  // namespace wenlox::tools

#endif
