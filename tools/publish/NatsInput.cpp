#include "NatsInput.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "RunNames.h"
#include "tools/common/ToolError.h"
#include "tools/common/Utf8.h"

namespace wenlox::tools::publish {

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

const int kPollMs = 100;
// After a run's end, records that its status counts but that never come (the servers
// did not keep them) are waited for this long.
const auto kMissingRecordsWait = std::chrono::seconds(3);

// "wenlox.v1.SITE.RUN.CHANNEL" as its three last tokens.
bool splitSubject(const std::string& subjectText, std::string& site, std::string& run,
                  std::string& channel) {
    const std::string prefix = "wenlox.v1.";
    if (subjectText.compare(0, prefix.size(), prefix) != 0) return false;
    std::string rest = subjectText.substr(prefix.size());
    std::size_t first = rest.find('.');
    std::size_t second = first == std::string::npos ? first : rest.find('.', first + 1);
    if (second == std::string::npos) return false;
    site = rest.substr(0, first);
    run = rest.substr(first + 1, second - first - 1);
    channel = rest.substr(second + 1);
    return true;
}

// The JSON holds a name's bytes each as the character of the same number; a listing
// shows the name itself.
std::string nameText(const std::string& characters) {
    std::string bytes;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(characters[i]);
        if ((c == 0xC2 || c == 0xC3) && i + 1 < characters.size()) {
            bytes += static_cast<char>(((c & 0x1F) << 6) |
                                       (static_cast<unsigned char>(characters[++i]) & 0x3F));
            continue;
        }
        bytes += static_cast<char>(c);
    }
    return toValidUtf8(bytes);
}

Json parsed(const std::string& text) {
    Json json = Json::parse(text, nullptr, false);
    return json.is_discarded() ? Json::object() : json;
}

std::string latestRun(NatsLink& link) {
    std::vector<RunListing> runs = listRuns(link);
    if (runs.empty())
        throw ToolError("replay the latest run from", "the servers", "they hold no run");
    return runs.back().run;
}

// The run's record messages, one chunk each, and its status beside them.
class RunChunks {
public:
    RunChunks(NatsLink& link, const std::string& site, const std::string& run, bool follow,
              const StopRequest& stopRequested)
        : follow_(follow), stopRequested_(stopRequested) {
        records_ = link.read(kRecordsStream, subject(site, run, Channel::records));
        status_ = link.read(kStateStream, subject(site, run, Channel::status));
        // Without --follow the replay ends where the stream ends now.
        nothingYet_ = !link.holds(kRecordsStream, subject(site, run, Channel::records));
    }

    long next(char* chunk, std::size_t size) {
        if (!leftover_.empty()) return hand(chunk, size);
        if (!follow_ && (nothingYet_ || lastTaken_)) return 0;
        for (;;) {
            if (stopRequested_()) return -1;
            NatsMessage message;
            if (records_->next(message, kPollMs)) {
                ++received_;
                lastTaken_ = message.pending == 0;
                leftover_ = std::move(message.data);
                return hand(chunk, size);
            }
            if (!follow_) return 0;
            readStatus();
            if (ended_ && (received_ >= batches_ || Clock::now() >= endSeen_ + kMissingRecordsWait))
                return 0;
        }
    }

private:
    long hand(char* chunk, std::size_t size) {
        std::size_t count = std::min(size, leftover_.size());
        std::memcpy(chunk, leftover_.data(), count);
        leftover_.erase(0, count);
        return static_cast<long>(count);
    }
    void readStatus() {
        NatsMessage message;
        while (status_->next(message, 1)) {
            Json status = parsed(message.data);
            std::string state = status.value("status", "");
            if (state != "ended" && state != "cut") continue;
            if (!ended_) endSeen_ = Clock::now();
            ended_ = true;
            batches_ = status.value("recordBatches", int64_t{0});
        }
    }

    bool follow_;
    StopRequest stopRequested_;
    std::unique_ptr<NatsLink::Reader> records_;
    std::unique_ptr<NatsLink::Reader> status_;
    std::string leftover_;
    bool nothingYet_ = false;
    bool lastTaken_ = false;
    bool ended_ = false;
    int64_t batches_ = 0;
    int64_t received_ = 0;
    Clock::time_point endSeen_;
};

}  // namespace

bool isNatsUrl(const std::string& text) { return text.compare(0, 7, "nats://") == 0; }

std::vector<RunListing> listRuns(NatsLink& link) {
    std::map<std::string, RunListing> runs;
    std::map<std::string, int64_t> liveRecords;
    for (const NatsMessage& message : link.lastPerSubject(kStateStream, "wenlox.v1.>")) {
        std::string site, run, channel;
        if (!splitSubject(message.subject, site, run, channel)) continue;
        RunListing& listing = runs[run];
        listing.site = site;
        listing.run = run;
        Json json = parsed(message.data);
        if (channel == "simulation") listing.simulationName = json.value("simulationName", "");
        if (channel == "frame") liveRecords[run] = json.value("records", int64_t{0});
        if (channel == "status") {
            listing.start = json.value("start", "");
            std::string state = json.value("status", "");
            listing.state = state == "started" ? "live" : state;
            if (state != "started") listing.records = json.value("records", int64_t{0});
            if (listing.simulationName.empty())
                listing.simulationName = json.value("simulationName", "");
        }
    }
    std::vector<RunListing> list;
    for (auto& [run, listing] : runs) {
        if (listing.state.empty()) continue;  // no status: no run of ours
        listing.simulationName = nameText(listing.simulationName);
        if (listing.state == "live") listing.records = liveRecords[run];
        list.push_back(listing);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const RunListing& a, const RunListing& b) { return a.start < b.start; });
    return list;
}

void printRuns(const std::vector<RunListing>& runs, std::ostream& out) {
    out << "site\trun\tsimulation\tstart\trecords\tstate\n";
    for (const RunListing& run : runs)
        out << run.site << '\t' << run.run << '\t' << run.simulationName << '\t' << run.start
            << '\t' << run.records << '\t' << run.state << '\n';
}

ConnectionSummary receiveNatsRun(NatsLink& link, const std::string& url, const std::string& run,
                                 bool follow, RecordSink& sinks, const StopRequest& stopRequested) {
    const std::string id = run == "latest" ? latestRun(link) : run;
    std::optional<std::string> site = siteOfRun(id);
    if (!site) throw ToolError("replay", id, "it is no run id (SITE-YYYYMMDDTHHMMSSZ-N)");
    if (!link.holds(kStateStream, subject(*site, id, Channel::status)))
        throw ToolError("replay", id, "the servers at " + url + " hold no such run");
    RunChunks chunks(link, *site, id, follow, stopRequested);
    return receiveChunks(
        [&chunks](char* chunk, std::size_t size) { return chunks.next(chunk, size); },
        url + " " + id, sinks, stopRequested);
}

}  // namespace wenlox::tools::publish
