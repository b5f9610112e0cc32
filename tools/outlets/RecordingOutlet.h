// --record FILE: each run's stream written to FILE as it arrived (.rec), or, where the
// build has a container format for FILE's name (.mcap), in that format.
#ifndef WENLOX_TOOLS_OUTLETS_RECORDINGOUTLET_H
#define WENLOX_TOOLS_OUTLETS_RECORDINGOUTLET_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "Outlet.h"

namespace wenlox::tools {

// The sink that records to `path` in a container format, or null when the path names
// none that the build writes. `openFirstFileNow` as for RecordingSink. Throws ToolError.
using ContainerRecorder = std::function<std::unique_ptr<RecordSink>(
    const std::string& path, std::ostream& status, bool openFirstFileNow)>;

class RecordingOutlet : public Outlet {
public:
    // `path` (empty: no recording) and `inputPath` (the recording being read, if any) are
    // read when started.
    RecordingOutlet(const std::string& path, const std::string& inputPath,
                    ContainerRecorder container)
        : path_(path), inputPath_(inputPath), container_(std::move(container)) {}

    // Fails at once for a path that cannot be written, or that is the input itself.
    void start(const OutletStart& start) override;
    std::unique_ptr<RecordSink> sinkForRun(const RunContext& run) override;

private:
    std::unique_ptr<RecordSink> recorder(std::ostream& status, bool openFirstFileNow) const;

    const std::string& path_;
    const std::string& inputPath_;
    ContainerRecorder container_;
    // From a file, the one run's sink, opened at the start.
    std::unique_ptr<RecordSink> opened_;
};

}  // namespace wenlox::tools

#endif
