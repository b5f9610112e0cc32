#include "RecordingInput.h"

namespace wenlox::tools {

namespace {

class StreamRecording : public RecordingInput {
public:
    StreamRecording(const std::string& path, const StopRequest& stopRequested)
        : file_(path, stopRequested) {}

    bool stopped() const override { return file_.stopped(); }
    ConnectionSummary receive(RecordSink& sinks) override { return file_.receive(sinks); }

private:
    RecordingFile file_;
};

}  // namespace

std::unique_ptr<RecordingInput> openStreamRecording(const std::string& path,
                                                    const StopRequest& stopRequested) {
    return std::make_unique<StreamRecording>(path, stopRequested);
}

}  // namespace wenlox::tools
