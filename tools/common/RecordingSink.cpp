#include "RecordingSink.h"

#include <cerrno>
#include <filesystem>

#include "ToolError.h"

namespace wenlox::tools {

std::string recordingPath(const std::string& basePath, int connectionNumber) {
    if (connectionNumber <= 1) return basePath;
    std::filesystem::path path(basePath);
    std::filesystem::path name = path.stem();
    name += "-" + std::to_string(connectionNumber);
    name += path.extension();
    // Only the file name changes: the folder stays as the user wrote it, separators included.
    return path.replace_filename(name).string();
}

RecordingSink::RecordingSink(std::string basePath, std::ostream& status, bool openFirstFileNow)
    : basePath_(std::move(basePath)), status_(status) {
    if (!openFirstFileNow) return;
    open(basePath_);
    firstFileUnused_ = true;
}

RecordingSink::~RecordingSink() { close(); }

void RecordingSink::open(const std::string& path) {
    close();
    errno = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw ToolError("open recording", path, lastFileErrorText());
    currentPath_ = path;
}

void RecordingSink::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void RecordingSink::connectionStarted(int connectionNumber) {
    if (!(firstFileUnused_ && connectionNumber == 1))
        open(recordingPath(basePath_, connectionNumber));
    firstFileUnused_ = false;
    status_ << "recording connection " << connectionNumber << " to " << currentPath_ << '\n'
            << std::flush;
}

void RecordingSink::bytesReceived(const unsigned char* bytes, int32_t count) {
    if (!file_ || count <= 0) return;
    errno = 0;
    size_t written = std::fwrite(bytes, 1, static_cast<size_t>(count), file_);
    if (written != static_cast<size_t>(count) || std::fflush(file_) != 0) {
        throw ToolError("write recording", currentPath_, lastFileErrorText());
    }
}

void RecordingSink::connectionEnded(const ConnectionSummary&) { close(); }

}  // namespace wenlox::tools
