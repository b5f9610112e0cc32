#include "PartialFile.h"

#include <filesystem>

#include "tools/common/ToolError.h"

namespace wenlox::tools {

PartialFile::PartialFile(std::string finalPath)
    : finalPath_(std::move(finalPath)), temporaryPath_(finalPath_ + ".partial") {}

PartialFile::~PartialFile() {
    if (committed_) return;
    std::error_code ignored;
    std::filesystem::remove(temporaryPath_, ignored);
}

void PartialFile::commit() {
    std::error_code error;
    std::filesystem::rename(temporaryPath_, finalPath_, error);
    // A run-time whose rename keeps an existing target: the old file goes first.
    if (error && std::filesystem::exists(finalPath_)) {
        error.clear();
        std::filesystem::remove(finalPath_, error);
        if (!error) std::filesystem::rename(temporaryPath_, finalPath_, error);
    }
    if (error) throw ToolError("write", finalPath_, error.message());
    committed_ = true;
}

}  // namespace wenlox::tools
