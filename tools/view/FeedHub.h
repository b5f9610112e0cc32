// The feed's state and its browsers, on the server's thread only. Events from
// the receive loop come in through `apply`; every browser gets the same
// messages in the same order, and one that joins late first gets hello, init
// and the recent history (within a window of simulated time and a byte
// bound), told where the run began when that history no longer reaches it.
#ifndef WENLOX_TOOLS_VIEW_FEEDHUB_H
#define WENLOX_TOOLS_VIEW_FEEDHUB_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "FeedEvents.h"
#include "FeedJson.h"
#include "Mailbox.h"

namespace wenlox::tools::view {

class MeshCatalog;

struct FeedLimits {
    int32_t historyMs = 600000;  // simulated time of history kept, back from the newest frame
    std::size_t historyBytes = 256u << 20;
    std::size_t clientFrames = 512;  // frames queued per browser before it loses some
    // Everything queued per browser (see Mailbox): the whole history a late
    // browser is given, and room beyond it.
    std::size_t clientBytes = historyBytes + (32u << 20);
};

class FeedHub {
public:
    using ClientId = uint64_t;

    // `meshes` may be null: then every object is drawn as a box.
    FeedHub(FeedMode mode, FeedLimits limits, MeshCatalog* meshes);

    ClientId join();
    void leave(ClientId client);
    Mailbox* mailbox(ClientId client);
    std::vector<ClientId> clients() const;

    void apply(const FeedEvent& event);
    // Called after each batch of events: a frame still being collected goes
    // out when its batch brought no further coordinates, so that a slow
    // simulation's last step does not wait for the next one. Objects changed
    // after init are sent here, in one init for the whole batch.
    void endOfBatch();

    uint64_t framesSent() const { return nextSequence_; }
    std::size_t historySize() const { return history_.size(); }
    std::size_t historyBytes() const { return historyBytes_; }

private:
    void startRun();
    void takeSimulation(const SimulationInfo& simulation);
    void takeObject(const ObjectInfo& object);
    void takeSample(const CoordinateSample& sample);
    void endRun();

    bool runHasContent() const;
    void sendInit();
    void sendInitIfChanged();
    std::optional<std::string> meshUrl(const std::string& meshName);
    void flushFrame();
    void remember(const SharedMessage& frame, int32_t time);
    void broadcast(const SharedMessage& text, MessageKind kind);

    FeedLimits limits_;
    MeshCatalog* meshes_;
    SharedMessage hello_;

    std::map<ClientId, std::unique_ptr<Mailbox>> mailboxes_;
    ClientId nextClient_ = 1;

    std::optional<SimulationInfo> simulation_;
    std::map<int, ObjectInfo> objects_;
    SharedMessage init_;
    bool initChanged_ = false;  // objects changed since init_ was built
    std::map<std::string, std::optional<std::string>> meshUrls_;  // looked up once per run
    SharedMessage end_;
    struct HeldFrame {
        SharedMessage text;
        int32_t time;
    };
    std::deque<HeldFrame> history_;
    std::size_t historyBytes_ = 0;
    std::optional<std::pair<uint64_t, int32_t>> runStart_;  // the run's first frame: number, time
    uint64_t runNumber_ = 1;

    std::vector<CoordinateSample> frame_;
    bool frameGrewInBatch_ = false;
    uint64_t nextSequence_ = 0;
    uint64_t runRecords_ = 0;
};

}  // namespace wenlox::tools::view

#endif
