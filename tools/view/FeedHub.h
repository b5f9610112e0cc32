// The feed's state and its browsers, on the server's thread only. Events from
// the receive loop come in through `apply`; every browser gets the same
// messages in the same order. Runs of different connections go on side by
// side, each message naming its run. One that joins late first gets hello,
// then for every run held its init and recent history (within a window of
// simulated time per run and one byte bound across runs), told where a run
// began when that history no longer reaches it.
#ifndef WENLOX_TOOLS_VIEW_FEEDHUB_H
#define WENLOX_TOOLS_VIEW_FEEDHUB_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FeedJson.h"
#include "tools/outlets/FeedEvents.h"
#include "tools/web/Mailbox.h"

namespace wenlox::tools::web {
class MeshCatalog;
}

namespace wenlox::tools::view {

using web::MeshCatalog;

// Each browser's messages wait in a mailbox of the web server's.
using web::Mailbox;
using web::MailboxLimits;
using web::MessageKind;
using web::SharedMessage;

struct FeedLimits {
    int32_t historyMs = 600000;  // simulated time of history kept, back from a run's newest frame
    std::size_t historyBytes = 256u << 20;  // all runs' history together
    std::size_t clientFrames = 512;         // frames queued per browser before it loses some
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
    // after init are sent here, in one init per run for the whole batch.
    void endOfBatch();

    uint64_t framesSent() const { return framesSent_; }
    std::size_t historySize() const { return historyFrames_; }
    std::size_t historyBytes() const { return historyBytes_; }
    // The runs held, live ones and those that ended since the last one
    // started, by the numbers their messages carry.
    std::vector<uint64_t> heldRuns() const;

private:
    struct HeldFrame {
        SharedMessage text;
        int32_t time;
        uint64_t order;  // across runs: the oldest frame goes first
    };
    struct Run {
        Run(int from, uint64_t serial) : connection(from), id(serial) {}
        int connection;
        uint64_t id;          // the mesh catalog's name for it
        uint64_t number = 0;  // given when it first sends something
        bool ended = false;
        std::optional<SimulationInfo> simulation;
        std::map<int, ObjectInfo> objects;
        SharedMessage init;
        bool initChanged = false;  // objects changed since init was built
        std::map<std::string, std::optional<std::string>> meshUrls;  // looked up once per run
        SharedMessage end;
        std::deque<HeldFrame> history;
        std::optional<std::pair<uint64_t, int32_t>> start;  // its first frame: number, time
        std::vector<CoordinateSample> frame;
        bool frameGrewInBatch = false;
        uint64_t nextSequence = 0;
        uint64_t records = 0;
    };

    Run& liveRunOf(int connection);
    Run* findLiveRun(int connection);
    Run& startRun(int connection);
    void forget(Run& run);
    void forgetEndedRuns();
    uint64_t numberOf(Run& run);

    void takeSimulation(const SimulationInfo& simulation);
    void takeObject(const ObjectInfo& object);
    void takeSample(const CoordinateSample& sample);
    void endRun(Run& run);

    static bool hasContent(const Run& run);
    void sendInit(Run& run);
    void sendInitIfChanged(Run& run);
    std::optional<std::string> meshUrl(Run& run, const std::string& meshName);
    void flushFrame(Run& run);
    void remember(Run& run, const SharedMessage& frame, int32_t time);
    bool evictOldestFrame();
    void broadcast(const SharedMessage& text, MessageKind kind, uint64_t run);
    void joinRun(Mailbox& box, const Run& run) const;

    FeedLimits limits_;
    MeshCatalog* meshes_;
    SharedMessage hello_;
    SharedMessage source_;  // a replay's latest state, for browsers that join later

    std::map<ClientId, std::unique_ptr<Mailbox>> mailboxes_;
    ClientId nextClient_ = 1;

    std::vector<std::unique_ptr<Run>> runs_;  // in the order they started
    int newestConnection_ = 0;                // what a connection of 0 stands for
    Run* recent_ = nullptr;                   // the live run looked up last
    uint64_t nextRunNumber_ = 1;
    uint64_t nextRunId_ = 1;
    std::size_t historyBytes_ = 0;
    std::size_t historyFrames_ = 0;
    uint64_t nextOrder_ = 0;
    uint64_t framesSent_ = 0;
};

}  // namespace wenlox::tools::view

#endif
