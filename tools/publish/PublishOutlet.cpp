#include "PublishOutlet.h"

#include "NatsInput.h"
#include "PublishCommand.h"

namespace wenlox::tools::publish {

namespace {

// A run on the servers, read as a recording of it would be.
class NatsRecording : public RecordingInput {
public:
    NatsRecording(const PublishCommandOptions& options, const std::string& url,
                  const StopRequest& stopRequested)
        : options_(options),
          url_(url),
          stopRequested_(stopRequested),
          link_(natsSettings(options, "--input", url), false) {}

    bool stopped() const override { return false; }
    ConnectionSummary receive(RecordSink& sinks) override {
        return receiveNatsRun(link_, url_, options_.run, options_.follow, sinks, stopRequested_);
    }

private:
    const PublishCommandOptions& options_;
    std::string url_;
    StopRequest stopRequested_;
    NatsLink link_;
};

}  // namespace

PublishOutlet::~PublishOutlet() {
    if (publisher_) publisher_->finish();
}

void PublishOutlet::addOptions(CLI::App& app) { addPublishOptions(app, options_); }

void PublishOutlet::start(const OutletStart& start) {
    if (options_.publish.empty()) return;
    status_ = start.status;
    // Whole lines, from the publishing thread beside the receive threads' own.
    publisher_ = startPublisher(options_, !quiet_, [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(statusMutex_);
        *status_ << line << std::flush;
    });
}

std::unique_ptr<RecordSink> PublishOutlet::sinkForRun(const RunContext&) {
    return publisher_ ? publisher_->runSink() : nullptr;
}

RecordingOpener natsOrRecording(const PublishCommandOptions& options, RecordingOpener otherwise) {
    return
        [&options, otherwise](const std::string& path,
                              const StopRequest& stopRequested) -> std::unique_ptr<RecordingInput> {
            if (!isNatsUrl(path)) return otherwise(path, stopRequested);
            return std::make_unique<NatsRecording>(options, path, stopRequested);
        };
}

std::optional<int> listRunsInstead(const PublishCommandOptions& options, std::ostream& out,
                                   std::ostream& status) {
    if (options.listRuns.empty()) return std::nullopt;
    return listRunsCommand(options, out, status);
}

}  // namespace wenlox::tools::publish
