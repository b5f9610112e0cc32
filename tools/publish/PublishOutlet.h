// Publishing as an outlet of wenlox-recv, and the servers as a place to read runs from:
// --input nats://HOST:PORT opens a run there as a recording, and --list-runs takes the
// place of receiving.
#ifndef WENLOX_TOOLS_PUBLISH_PUBLISHOUTLET_H
#define WENLOX_TOOLS_PUBLISH_PUBLISHOUTLET_H

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>

#include "PublishCommandOptions.h"
#include "Publisher.h"
#include "tools/outlets/Outlet.h"
#include "tools/outlets/RecordingInput.h"

namespace wenlox::tools::publish {

class PublishOutlet : public Outlet {
public:
    // `quiet`: no status line per run (the tool's --quiet).
    PublishOutlet(PublishCommandOptions& options, const bool& quiet)
        : options_(options), quiet_(quiet) {}
    // Waits for the servers to take what is still held (up to --publish-wait).
    ~PublishOutlet() override;

    void addOptions(CLI::App& app) override;
    void start(const OutletStart& start) override;
    std::unique_ptr<RecordSink> sinkForRun(const RunContext& run) override;

private:
    PublishCommandOptions& options_;
    const bool& quiet_;
    std::ostream* status_ = nullptr;
    std::mutex statusMutex_;
    std::unique_ptr<Publisher> publisher_;
};

// Opens `path` from the servers when it is a nats:// URL, else with `otherwise`.
RecordingOpener natsOrRecording(const PublishCommandOptions& options, RecordingOpener otherwise);

// --list-runs: the exit status once listed; nothing without it.
std::optional<int> listRunsInstead(const PublishCommandOptions& options, std::ostream& out,
                                   std::ostream& status);

}  // namespace wenlox::tools::publish

#endif
