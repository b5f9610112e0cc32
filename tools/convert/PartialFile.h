// An output file written under a temporary name beside it and given its name only once it
// is complete, so that an error or Ctrl-C never leaves a partial file where a whole one was
// expected (nor replaces one that was there).
#ifndef WENLOX_TOOLS_CONVERT_PARTIALFILE_H
#define WENLOX_TOOLS_CONVERT_PARTIALFILE_H

#include <string>

namespace wenlox::tools {

class PartialFile {
public:
    explicit PartialFile(std::string finalPath);
    // Removes the temporary file unless it was committed.
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Where to write: "OUT.partial".
    const std::string& path() const { return temporaryPath_; }
    // Renames the written file to its final name; throws ToolError when it cannot.
    void commit();

private:
    std::string finalPath_;
    std::string temporaryPath_;
    bool committed_ = false;
};

}  // namespace wenlox::tools

#endif
