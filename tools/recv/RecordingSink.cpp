#include "RecordingSink.h"

#include <cerrno>
#include <filesystem>

#include "ToolError.h"

std::string recordingPath(const std::string& basePath, int connectionNumber) {
    if (connectionNumber <= 1) return basePath;
    std::filesystem::path path(basePath);
    std::filesystem::path name = path.stem();
    name += "-" + std::to_string(connectionNumber);
    name += path.extension();
    // Only the file name changes: the folder stays as the user wrote it, separators included.
    return path.replace_filename(name).string();
}

RecordingSink::RecordingSink(std::string basePath, std::ostream& status)
    : basePath(std::move(basePath)), status(status) {
    open(this->basePath);
    firstFileUnused = true;
}

RecordingSink::~RecordingSink() { close(); }

void RecordingSink::open(const std::string& path) {
    close();
    errno = 0;
    file = std::fopen(path.c_str(), "wb");
    if (!file) throw ToolError("open recording", path, lastFileErrorText());
    currentPath = path;
}

void RecordingSink::close() {
    if (file) std::fclose(file);
    file = nullptr;
}

void RecordingSink::connectionStarted(int connectionNumber) {
    if (!(firstFileUnused && connectionNumber == 1))
        open(recordingPath(basePath, connectionNumber));
    firstFileUnused = false;
    status << "recording connection " << connectionNumber << " to " << currentPath << '\n'
           << std::flush;
}

void RecordingSink::bytesReceived(const unsigned char* bytes, int32_t count) {
    if (!file || count <= 0) return;
    errno = 0;
    size_t written = std::fwrite(bytes, 1, static_cast<size_t>(count), file);
    if (written != static_cast<size_t>(count) || std::fflush(file) != 0) {
        throw ToolError("write recording", currentPath, lastFileErrorText());
    }
}

void RecordingSink::connectionEnded(const ConnectionSummary&) { close(); }
