#include "Publisher.h"

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>

#include "PublishedRun.h"
#include "RunNames.h"
#include "records/WireFormat.h"
#include "tools/common/SummaryPrinter.h"

namespace wenlox::tools::publish {

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

const std::size_t kBatchBytes = 64 * 1024;
const auto kBatchAge = std::chrono::milliseconds(10);
const int kPublishTimeoutMs = 2000;
const int kRetryWaitMs = 250;

std::string runName(const PublishedRun& run) {
    return run.id.empty() ? "connection " + std::to_string(run.connectionNumber) : "run " + run.id;
}

Json statusJson(const PublishedRun& run, const char* status) {
    return Json{{"status", status},
                {"site", run.site},
                {"run", run.id},
                {"start", isoTime(run.start)},
                {"simulationName", run.state.simulationName()}};
}

Json summaryJson(const ConnectionSummary& summary) {
    Json json{{"simulationRecords", summary.simulationRecords},
              {"objectRecords", summary.objectRecords},
              {"coordinateRecords", summary.coordinateRecords},
              {"bytes", summary.bytes},
              {"end", streamEndText(summary)}};
    if (summary.firstTimeMs) json["firstTimeMs"] = *summary.firstTimeMs;
    if (summary.lastTimeMs) json["lastTimeMs"] = *summary.lastTimeMs;
    if (summary.wallSeconds) json["wallSeconds"] = *summary.wallSeconds;
    return json;
}

}  // namespace

// The receive thread's side: cuts the stream at message boundaries into batches of at
// most 64 KiB or 10 ms and hands them over. The batches are taken from the stream's own
// chunks, so that they also carry what follows the last whole message.
class PublishedRunSink : public RecordSink {
public:
    explicit PublishedRunSink(Publisher& publisher) : publisher_(publisher) {}

    void connectionStarted(int connectionNumber) override {
        run_ = std::make_shared<PublishedRun>();
        run_->connectionNumber = connectionNumber;
        run_->start = std::chrono::system_clock::now();
        run_->site = publisher_.settings_.site;
        PublishItem item;
        item.kind = PublishItem::Kind::start;
        item.run = run_;
        publisher_.queue_.push(std::move(item));
    }
    void bytesReceived(const unsigned char* bytes, int32_t count) override {
        pending_.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    }
    void record(const SimData&, const MessageBytes& message) override {
        if (whole_ == 0) opened_ = Clock::now();
        whole_ += message.size;
        ++records_;
        if (whole_ + wire::kLongestMessage > kBatchBytes || Clock::now() - opened_ >= kBatchAge)
            handOver(whole_, records_);
    }
    void flush() override { handOver(whole_, records_, true); }
    // Whatever came after the last whole message (a cut message, bytes of no record)
    // belongs to the run as much as the recording, so it goes too.
    void connectionEnded(const ConnectionSummary& summary) override {
        handOver(whole_, records_);
        while (!pending_.empty()) handOver(std::min(pending_.size(), kBatchBytes), 0);
        PublishItem item;
        item.kind = PublishItem::Kind::end;
        item.run = run_;
        item.summary = summary;
        publisher_.queue_.push(std::move(item));
    }

private:
    void handOver(std::size_t bytes, int64_t records, bool beforePause = false) {
        if (bytes == 0 || !run_) return;
        PublishItem item;
        item.run = run_;
        item.beforePause = beforePause;
        item.bytes = pending_.substr(0, bytes);
        item.recordCount = records;
        pending_.erase(0, bytes);
        whole_ -= std::min(whole_, bytes);
        records_ -= records;
        publisher_.queue_.push(std::move(item));
    }

    Publisher& publisher_;
    std::shared_ptr<PublishedRun> run_;
    std::string pending_;
    std::size_t whole_ = 0;  // bytes of whole messages at the front of pending_
    int64_t records_ = 0;
    Clock::time_point opened_;
};

Publisher::Publisher(const PublishSettings& settings, Report report)
    : settings_(settings),
      report_(std::move(report)),
      link_(std::make_unique<NatsLink>(settings.nats, true)),
      queue_(settings.bufferBytes) {
    if (link_->refused()) reportRefusal();
    thread_ = std::thread([this] { publishLoop(); });
}

Publisher::~Publisher() { finish(); }

std::unique_ptr<RecordSink> Publisher::runSink() {
    return std::make_unique<PublishedRunSink>(*this);
}

void Publisher::finish() {
    if (finished_) return;
    finished_ = true;
    queue_.close();
    // The loop ends once the queue is empty; past the wait, whatever is left is given up.
    std::mutex doneMutex;
    std::condition_variable done;
    bool joined = false;
    std::thread waiter([&] {
        thread_.join();
        std::lock_guard<std::mutex> lock(doneMutex);
        joined = true;
        done.notify_one();
    });
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        if (!done.wait_for(lock, std::chrono::milliseconds(settings_.acknowledgementWaitMs),
                           [&] { return joined; })) {
            abandon_ = true;
            pauseEnds_.notify_all();
        }
    }
    waiter.join();
    reportUnacknowledged();
}

void Publisher::publishLoop() {
    for (;;) {
        std::optional<PublishItem> item = queue_.take(Clock::time_point::max());
        if (!item) return;
        handle(*item);
        if (abandon_) return;
    }
}

void Publisher::handle(PublishItem& item) {
    switch (item.kind) {
    case PublishItem::Kind::start:
        claim(*item.run);
        return;
    case PublishItem::Kind::records:
        publishRecords(item);
        return;
    case PublishItem::Kind::end:
        endRun(item);
        return;
    }
}

// The run's id is taken by storing its first status only where none is: two receivers
// of one site that start a run in the same second get different numbers.
void Publisher::claim(PublishedRun& run) {
    for (int n = run.connectionNumber;; ++n) {
        const std::string id = runId(run.site, run.start, n);
        run.id = id;
        Json started = statusJson(run, "started");
        run.id.clear();
        PublishResult result =
            sendWithRetry(subject(run.site, id, Channel::status), started.dump(), id + ":1", true);
        if (result == PublishResult::claimedElsewhere) continue;
        if (result == PublishResult::failed) return;
        run.id = id;
        run.nextSequence = 2;
        if (settings_.announce)
            report_("connection " + std::to_string(run.connectionNumber) + " is published as run " +
                    run.id + "\n");
        return;
    }
}

void Publisher::publishRecords(PublishItem& item) {
    PublishedRun& run = *item.run;
    if (!send(run, Channel::records, item.bytes)) {
        auto& counts = unacknowledged_[runName(run)];
        counts.first += item.recordCount;
        ++counts.second;
        return;
    }
    ++run.recordBatches;
    run.recordsPublished += item.recordCount;
    run.bytesPublished += static_cast<int64_t>(item.bytes.size());
    std::vector<std::pair<Channel, std::string>> state;
    auto emit = [&state](Channel channel, std::string json) {
        state.emplace_back(channel, std::move(json));
    };
    run.decoder.feed(reinterpret_cast<const unsigned char*>(item.bytes.data()), item.bytes.size(),
                     [&](SimData& record, const MessageBytes&) { run.state.record(record, emit); });
    if (item.beforePause) run.state.pause(emit);
    for (const auto& [channel, json] : state) send(run, channel, json);
}

void Publisher::endRun(PublishItem& item) {
    PublishedRun& run = *item.run;
    std::vector<std::pair<Channel, std::string>> state;
    run.state.finish([&state](Channel channel, std::string json) {
        state.emplace_back(channel, std::move(json));
    });
    for (const auto& [channel, json] : state) send(run, channel, json);
    const QueueLoss lost = queue_.lossOf(run);
    const int64_t total = item.summary.records();
    Json status = statusJson(run, lost.records > 0 || lost.bytes > 0 ? "cut" : "ended");
    status["end"] = isoTime(std::chrono::system_clock::now());
    status["records"] = total;
    status["recordsPublished"] = total - lost.records;
    status["recordBatches"] = run.recordBatches;
    status["summary"] = summaryJson(item.summary);
    if (lost.records > 0 || lost.bytes > 0) {
        const std::string text = "published " + std::to_string(total - lost.records) + " of " +
                                 std::to_string(total) + " records; " +
                                 std::to_string(lost.records) +
                                 " were not taken by the servers within the publish buffer";
        status["recordsLost"] = lost.records;
        status["bytesLost"] = lost.bytes;
        status["text"] = text;
        report_(runName(run) + ": " + text + "\n");
    }
    send(run, Channel::status, status.dump());
}

bool Publisher::send(PublishedRun& run, Channel channel, const std::string& data) {
    if (run.id.empty()) return false;
    const std::string messageId = run.id + ":" + std::to_string(run.nextSequence++);
    return sendWithRetry(subject(run.site, run.id, channel), data, messageId, false) !=
           PublishResult::failed;
}

// Tries until a server stores the message, or until the end's wait is over or the
// servers refused the credentials. The same id on every try keeps it stored once.
PublishResult Publisher::sendWithRetry(const std::string& subjectText, const std::string& data,
                                       const std::string& messageId, bool onlyIfNew) {
    for (;;) {
        if (abandon_) return PublishResult::failed;
        if (link_->refused()) {
            reportRefusal();
            return PublishResult::failed;
        }
        if (!link_->connected()) {
            pause(kRetryWaitMs / 5);
            continue;
        }
        if (!streamsReady_) streamsReady_ = link_->ensureStreams();
        if (streamsReady_) {
            PublishResult result =
                link_->publish(subjectText, data, messageId, onlyIfNew, kPublishTimeoutMs);
            if (result != PublishResult::failed) return result;
            // A stream deleted meanwhile is made again.
            streamsReady_ = false;
        }
        pause(kRetryWaitMs);
    }
}

void Publisher::reportRefusal() {
    if (refusalReported_.exchange(true)) return;
    report_("wenlox-recv: publishing to " + serversText(settings_.nats.servers) +
            " stopped: the server refused the credentials (" + link_->lastError() +
            "); receiving and recording go on\n");
}

bool Publisher::pause(int milliseconds) {
    std::unique_lock<std::mutex> lock(pauseMutex_);
    return !pauseEnds_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [this] { return abandon_.load(); });
}

void Publisher::reportUnacknowledged() {
    for (const PublishItem& item : queue_.drain()) {
        if (item.kind != PublishItem::Kind::records) continue;
        auto& counts = unacknowledged_[runName(*item.run)];
        counts.first += item.recordCount;
        ++counts.second;
    }
    for (const auto& [name, counts] : unacknowledged_)
        report_("wenlox-recv: " + name + ": " + std::to_string(counts.first) + " records (" +
                std::to_string(counts.second) +
                " messages) were not acknowledged by the servers within " +
                std::to_string(settings_.acknowledgementWaitMs / 1000) + " s\n");
}

}  // namespace wenlox::tools::publish
