#include "RecordingFileKind.h"

#include <filesystem>
#include <system_error>

#include "ToolError.h"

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

}  // namespace wenlox::tools
