// What a path given as a recording may be: a regular file, or a FIFO that a
// recording is written into. A device such as /dev/zero would be read for
// ever and a folder not at all, so they are refused before reading starts.
#ifndef WENLOX_TOOLS_COMMON_RECORDINGFILEKIND_H
#define WENLOX_TOOLS_COMMON_RECORDINGFILEKIND_H

#include <string>

namespace wenlox::tools {

// Throws ToolError ("open recording", path, what the path is instead) for a
// path that exists and can be no recording. A missing path is left to the open.
void requireRecordingFileKind(const std::string& path);

}  // namespace wenlox::tools

#endif
