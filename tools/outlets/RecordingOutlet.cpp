#include "RecordingOutlet.h"

#include <filesystem>

#include "tools/common/RecordingSink.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools {

std::unique_ptr<RecordSink> RecordingOutlet::recorder(std::ostream& status,
                                                      bool openFirstFileNow) const {
    if (container_)
        if (std::unique_ptr<RecordSink> sink = container_(path_, status, openFirstFileNow))
            return sink;
    return std::make_unique<RecordingSink>(path_, status, openFirstFileNow);
}

void RecordingOutlet::start(const OutletStart& start) {
    if (path_.empty()) return;
    // Opening the recording truncates it: it must not be the file being read.
    std::error_code ignored;
    if (!inputPath_.empty() && std::filesystem::equivalent(inputPath_, path_, ignored))
        throw ToolError("record to", path_, "it is the --input file");
    // A path that cannot be written fails now, before any record.
    std::unique_ptr<RecordSink> first = recorder(*start.status, true);
    if (start.fromFile) opened_ = std::move(first);
}

std::unique_ptr<RecordSink> RecordingOutlet::sinkForRun(const RunContext& run) {
    if (path_.empty()) return nullptr;
    if (opened_) return std::move(opened_);
    return recorder(*run.status, false);
}

}  // namespace wenlox::tools
