#include "FeedHub.h"

#include <algorithm>
#include <random>

#include "ViewControl.h"
#include "tools/web/MeshCatalog.h"

namespace wenlox::tools::view {

namespace {

constexpr std::size_t kMeshNamesPerRun = 1024;

SharedMessage share(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

std::string randomInstance() {
    std::random_device source;
    const uint64_t value = (static_cast<uint64_t>(source()) << 32) ^ source();
    return std::to_string(value);
}

}  // namespace

FeedHub::FeedHub(FeedMode mode, FeedLimits limits, MeshCatalog* meshes)
    : limits_(limits),
      meshes_(meshes),
      hello_(share(helloMessage(mode, randomInstance(), meshes && meshes->hasFolder()))) {}

FeedHub::ClientId FeedHub::join() {
    ClientId id = nextClient_++;
    for (auto& run : runs_) sendInitIfChanged(*run);
    auto box = std::make_unique<Mailbox>(MailboxLimits{limits_.clientFrames, limits_.clientBytes});
    box->push(hello_, MessageKind::hello);
    if (source_) box->push(source_, MessageKind::kept);
    for (const auto& run : runs_) joinRun(*box, *run);
    mailboxes_[id] = std::move(box);
    return id;
}

// Runs are given in the order they started, so that a page which follows the
// newest one ends up where a page that watched from the start would be.
void FeedHub::joinRun(Mailbox& box, const Run& run) const {
    if (run.number == 0) return;
    if (run.init) box.push(run.init, MessageKind::init, run.number);
    if (run.start && run.start->first + run.history.size() < run.nextSequence)
        box.push(share(historyMessage(run.start->first, run.start->second, run.number)),
                 MessageKind::kept, run.number);
    for (const HeldFrame& frame : run.history)
        box.push(frame.text, MessageKind::history, run.number);
    if (run.end) box.push(run.end, MessageKind::kept, run.number);
}

void FeedHub::leave(ClientId client) { mailboxes_.erase(client); }

Mailbox* FeedHub::mailbox(ClientId client) {
    auto it = mailboxes_.find(client);
    return it == mailboxes_.end() ? nullptr : it->second.get();
}

std::vector<FeedHub::ClientId> FeedHub::clients() const {
    std::vector<ClientId> ids;
    for (const auto& entry : mailboxes_) ids.push_back(entry.first);
    return ids;
}

std::vector<uint64_t> FeedHub::heldRuns() const {
    std::vector<uint64_t> numbers;
    for (const auto& run : runs_)
        if (run->number != 0) numbers.push_back(run->number);
    return numbers;
}

void FeedHub::apply(const FeedEvent& event) {
    if (auto* started = std::get_if<RunStarted>(&event)) {
        forgetEndedRuns();
        startRun(started->connection == 0 ? newestConnection_ : started->connection);
        if (started->connection != 0) newestConnection_ = started->connection;
    } else if (auto* simulation = std::get_if<SimulationInfo>(&event)) {
        takeSimulation(*simulation);
    } else if (auto* object = std::get_if<ObjectInfo>(&event)) {
        takeObject(*object);
    } else if (auto* sample = std::get_if<CoordinateSample>(&event)) {
        takeSample(*sample);
    } else if (auto* source = std::get_if<SourceState>(&event)) {
        source_ = share(sourceMessage(*source));
        broadcast(source_, MessageKind::kept, 0);
    } else if (Run* run = findLiveRun(std::get<RunEnded>(event).connection)) {
        endRun(*run);
    }
}

void FeedHub::endOfBatch() {
    for (auto& run : runs_) {
        sendInitIfChanged(*run);
        if (!run->frameGrewInBatch) flushFrame(*run);
        run->frameGrewInBatch = false;
    }
}

// Events of a connection that never said it started (a caller of one run at
// a time) make a run of their own.
FeedHub::Run& FeedHub::liveRunOf(int connection) {
    if (Run* run = findLiveRun(connection)) return *run;
    return startRun(connection == 0 ? newestConnection_ : connection);
}

FeedHub::Run* FeedHub::findLiveRun(int connection) {
    if (connection == 0) connection = newestConnection_;
    if (recent_ && recent_->connection == connection && !recent_->ended) return recent_;
    for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
        if ((*it)->connection == connection && !(*it)->ended) return recent_ = it->get();
    }
    return nullptr;
}

bool FeedHub::hasContent(const Run& run) {
    return run.simulation || !run.objects.empty() || run.init || run.end || !run.frame.empty() ||
           !run.history.empty();
}

// A connection runs one run at a time: one it still had goes first.
FeedHub::Run& FeedHub::startRun(int connection) {
    for (auto& run : runs_) {
        if (run->connection != connection || run->ended) continue;
        flushFrame(*run);
        forget(*run);
        break;
    }
    runs_.push_back(std::make_unique<Run>(connection, nextRunId_++));
    recent_ = runs_.back().get();
    return *recent_;
}

// A run the server lets go of is told to the browsers by a reset, unless it
// never showed anything.
void FeedHub::forget(Run& run) {
    const uint64_t number = run.number;
    if (meshes_) meshes_->release(run.id);
    for (const HeldFrame& frame : run.history) historyBytes_ -= frame.text->size();
    historyFrames_ -= run.history.size();
    if (recent_ == &run) recent_ = nullptr;
    runs_.erase(std::find_if(runs_.begin(), runs_.end(),
                             [&run](const auto& held) { return held.get() == &run; }));
    if (number != 0) broadcast(share(resetMessage(number, heldRuns())), MessageKind::reset, number);
}

// What ended stays for late browsers only until the next run starts.
void FeedHub::forgetEndedRuns() {
    for (std::size_t i = 0; i < runs_.size();) {
        if (runs_[i]->ended)
            forget(*runs_[i]);
        else
            ++i;
    }
}

uint64_t FeedHub::numberOf(Run& run) {
    if (run.number == 0) run.number = nextRunNumber_++;
    return run.number;
}

void FeedHub::takeSimulation(const SimulationInfo& simulation) {
    // A second simulation record starts a new run of the same connection (a
    // recording may hold several runs).
    Run* run = &liveRunOf(simulation.connection);
    if (hasContent(*run)) run = &startRun(run->connection);
    ++run->records;
    run->simulation = simulation;
    if (simulation.objectCount == 0) sendInit(*run);
}

void FeedHub::takeObject(const ObjectInfo& object) {
    Run& run = liveRunOf(object.connection);
    ++run.records;
    run.objects[object.index] = object;
    // An object announced or changed after init (the stream never does this, a
    // damaged or hostile one might, once per record) is shown by one init with
    // the whole set at the end of the batch.
    if (run.init) {
        run.initChanged = true;
    } else if (run.simulation &&
               static_cast<int>(run.objects.size()) >= run.simulation->objectCount) {
        flushFrame(run);
        sendInit(run);
    }
}

void FeedHub::takeSample(const CoordinateSample& sample) {
    Run& run = liveRunOf(sample.connection);
    ++run.records;
    if (!run.init) sendInit(run);
    bool sameStep = !run.frame.empty() && run.frame.front().time == sample.time;
    for (const CoordinateSample& held : run.frame)
        if (held.index == sample.index) sameStep = false;
    if (!sameStep) flushFrame(run);
    run.frame.push_back(sample);
    run.frameGrewInBatch = true;
}

void FeedHub::endRun(Run& run) {
    flushFrame(run);
    if (!run.init && (run.simulation || !run.objects.empty())) sendInit(run);
    sendInitIfChanged(run);
    run.ended = true;
    if (recent_ == &run) recent_ = nullptr;
    const uint64_t number = numberOf(run);
    run.end = share(endMessage(run.records, number));
    broadcast(run.end, MessageKind::kept, number);
}

void FeedHub::sendInit(Run& run) {
    std::map<int, std::string> meshUrls;
    for (const auto& entry : run.objects) {
        std::optional<std::string> url = meshUrl(run, entry.second.meshName);
        if (url) meshUrls[entry.first] = *url;
    }
    const uint64_t number = numberOf(run);
    run.init = share(initMessage(run.simulation, run.objects, meshUrls, number, heldRuns()));
    run.initChanged = false;
    broadcast(run.init, MessageKind::init, number);
}

void FeedHub::sendInitIfChanged(Run& run) {
    if (!run.initChanged) return;
    flushFrame(run);
    sendInit(run);
}

// A run's objects name at most 256 meshes at a time, but a stream may rename
// them with every record: past a bound, further names are drawn as boxes
// rather than looked up on disk again and again.
std::optional<std::string> FeedHub::meshUrl(Run& run, const std::string& meshName) {
    if (!meshes_) return std::nullopt;
    auto known = run.meshUrls.find(meshName);
    if (known != run.meshUrls.end()) return known->second;
    if (run.meshUrls.size() >= kMeshNamesPerRun) return std::nullopt;
    return run.meshUrls[meshName] = meshes_->publish(meshName, run.id);
}

void FeedHub::flushFrame(Run& run) {
    if (run.frame.empty()) return;
    const int32_t time = run.frame.front().time;
    if (!run.start) run.start.emplace(run.nextSequence, time);
    const uint64_t number = numberOf(run);
    SharedMessage frame = share(frameMessage(run.nextSequence++, time, run.frame, number));
    run.frame.clear();
    ++framesSent_;
    remember(run, frame, time);
    for (auto& entry : mailboxes_) entry.second->push(frame, MessageKind::frame, number);
}

void FeedHub::remember(Run& run, const SharedMessage& frame, int32_t time) {
    run.history.push_back({frame, time, nextOrder_++});
    historyBytes_ += frame->size();
    ++historyFrames_;
    // Times within a run only grow; one that goes back leaves the window as it was.
    const int64_t oldest = static_cast<int64_t>(time) - limits_.historyMs;
    while (run.history.size() > 1 && run.history.front().time < oldest) {
        historyBytes_ -= run.history.front().text->size();
        --historyFrames_;
        run.history.pop_front();
    }
    while (historyBytes_ > limits_.historyBytes && evictOldestFrame()) {
    }
}

// The oldest frame of all runs goes, but never the newest of a live run: it
// still says where that run's objects are.
bool FeedHub::evictOldestFrame() {
    Run* oldest = nullptr;
    for (auto& run : runs_) {
        const std::size_t keep = run->ended ? 0 : 1;
        if (run->history.size() <= keep) continue;
        if (!oldest || run->history.front().order < oldest->history.front().order)
            oldest = run.get();
    }
    if (!oldest) return false;
    historyBytes_ -= oldest->history.front().text->size();
    --historyFrames_;
    oldest->history.pop_front();
    return true;
}

void FeedHub::broadcast(const SharedMessage& text, MessageKind kind, uint64_t run) {
    for (auto& entry : mailboxes_) entry.second->push(text, kind, run);
}

}  // namespace wenlox::tools::view
