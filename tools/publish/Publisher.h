// Publishes every run of the receiver into the streams, on a thread of its own.
//
// The receive threads hand each run's messages over through a bounded queue and never
// wait for the servers. While no server takes them (none reachable, a cluster electing a
// leader), they wait in the queue and go out in order, each retried under its own
// Nats-Msg-Id until a server stores it once. Past the bound, the oldest record batches
// of a run are let go; the run's status tells how many.
#ifndef WENLOX_TOOLS_PUBLISH_PUBLISHER_H
#define WENLOX_TOOLS_PUBLISH_PUBLISHER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "NatsLink.h"
#include "PublishQueue.h"
#include "RunNames.h"
#include "tools/common/RecordSink.h"

namespace wenlox::tools::publish {

struct PublishSettings {
    NatsSettings nats;
    std::string site;  // a subject token already
    int64_t bufferBytes = 256LL * 1024 * 1024;
    int acknowledgementWaitMs = 10000;  // at the end, for what is still queued
    bool announce = true;               // a line per run published
};

class PublishedRunSink;

class Publisher {
public:
    using Report = std::function<void(const std::string& line)>;

    // Connects in the background; throws ToolError for settings that cannot work
    // (a file that cannot be read, credentials refused at once).
    Publisher(const PublishSettings& settings, Report report);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // The sink of one run, used on its receive thread.
    std::unique_ptr<RecordSink> runSink();

    // Waits up to the acknowledgement wait for what is queued, then reports what no
    // server acknowledged. Called once; the destructor calls it when nobody did.
    void finish();

private:
    friend class PublishedRunSink;
    void publishLoop();
    void handle(PublishItem& item);
    void claim(PublishedRun& run);
    void publishRecords(PublishItem& item);
    void endRun(PublishItem& item);
    bool send(PublishedRun& run, Channel channel, const std::string& data);
    PublishResult sendWithRetry(const std::string& subject, const std::string& data,
                                const std::string& messageId, bool onlyIfNew);
    void reportRefusal();
    bool pause(int milliseconds);
    void reportUnacknowledged();

    PublishSettings settings_;
    Report report_;
    std::unique_ptr<NatsLink> link_;
    PublishQueue queue_;
    bool streamsReady_ = false;
    std::atomic<bool> refusalReported_{false};
    std::atomic<bool> abandon_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseEnds_;
    // Run: records and messages that no server acknowledged.
    std::map<std::string, std::pair<int64_t, int64_t>> unacknowledged_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace wenlox::tools::publish

#endif
