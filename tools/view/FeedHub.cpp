#include "FeedHub.h"

#include <random>

#include "MeshCatalog.h"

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
    : limits_(limits), meshes_(meshes), hello_(share(helloMessage(mode, randomInstance()))) {}

FeedHub::ClientId FeedHub::join() {
    ClientId id = nextClient_++;
    sendInitIfChanged();
    auto box = std::make_unique<Mailbox>(MailboxLimits{limits_.clientFrames, limits_.clientBytes});
    box->push(hello_, MessageKind::hello);
    if (init_) box->push(init_, MessageKind::init);
    if (runStart_ && runStart_->first + history_.size() < nextSequence_)
        box->push(share(historyMessage(runStart_->first, runStart_->second)), MessageKind::kept);
    for (const HeldFrame& frame : history_) box->push(frame.text, MessageKind::history);
    if (end_) box->push(end_, MessageKind::kept);
    mailboxes_[id] = std::move(box);
    return id;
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

void FeedHub::apply(const FeedEvent& event) {
    if (auto* started = std::get_if<RunStarted>(&event)) {
        (void)started;
        startRun();
    } else if (auto* simulation = std::get_if<SimulationInfo>(&event)) {
        takeSimulation(*simulation);
    } else if (auto* object = std::get_if<ObjectInfo>(&event)) {
        takeObject(*object);
    } else if (auto* sample = std::get_if<CoordinateSample>(&event)) {
        takeSample(*sample);
    } else {
        endRun();
    }
}

void FeedHub::endOfBatch() {
    sendInitIfChanged();
    if (!frameGrewInBatch_) flushFrame();
    frameGrewInBatch_ = false;
}

bool FeedHub::runHasContent() const {
    return simulation_ || !objects_.empty() || init_ || end_ || !frame_.empty() ||
           !history_.empty();
}

void FeedHub::startRun() {
    flushFrame();
    if (runHasContent()) {
        broadcast(share(resetMessage()), MessageKind::reset);
        ++runNumber_;
    }
    simulation_.reset();
    objects_.clear();
    init_.reset();
    initChanged_ = false;
    meshUrls_.clear();
    end_.reset();
    history_.clear();
    historyBytes_ = 0;
    runStart_.reset();
    runRecords_ = 0;
    if (meshes_) meshes_->clear();
}

void FeedHub::takeSimulation(const SimulationInfo& simulation) {
    // A second simulation record starts a new run, whether or not the
    // connection changed (a recording may hold several runs).
    if (runHasContent()) startRun();
    ++runRecords_;
    simulation_ = simulation;
    if (simulation.objectCount == 0) sendInit();
}

void FeedHub::takeObject(const ObjectInfo& object) {
    ++runRecords_;
    objects_[object.index] = object;
    // An object announced or changed after init (the stream never does this, a
    // damaged or hostile one might, once per record) is shown by one init with
    // the whole set at the end of the batch.
    if (init_) {
        initChanged_ = true;
    } else if (simulation_ && static_cast<int>(objects_.size()) >= simulation_->objectCount) {
        flushFrame();
        sendInit();
    }
}

void FeedHub::takeSample(const CoordinateSample& sample) {
    ++runRecords_;
    if (!init_) sendInit();
    bool sameStep = !frame_.empty() && frame_.front().time == sample.time;
    for (const CoordinateSample& held : frame_)
        if (held.index == sample.index) sameStep = false;
    if (!sameStep) flushFrame();
    frame_.push_back(sample);
    frameGrewInBatch_ = true;
}

void FeedHub::endRun() {
    flushFrame();
    if (!init_ && (simulation_ || !objects_.empty())) sendInit();
    sendInitIfChanged();
    end_ = share(endMessage(runRecords_));
    broadcast(end_, MessageKind::kept);
}

void FeedHub::sendInit() {
    std::map<int, std::string> meshUrls;
    for (const auto& entry : objects_) {
        std::optional<std::string> url = meshUrl(entry.second.meshName);
        if (url) meshUrls[entry.first] = *url;
    }
    init_ = share(initMessage(simulation_, objects_, meshUrls, runNumber_));
    initChanged_ = false;
    broadcast(init_, MessageKind::init);
}

void FeedHub::sendInitIfChanged() {
    if (!initChanged_) return;
    flushFrame();
    sendInit();
}

// A run's objects name at most 256 meshes at a time, but a stream may rename
// them with every record: past a bound, further names are drawn as boxes
// rather than looked up on disk again and again.
std::optional<std::string> FeedHub::meshUrl(const std::string& meshName) {
    if (!meshes_) return std::nullopt;
    auto known = meshUrls_.find(meshName);
    if (known != meshUrls_.end()) return known->second;
    if (meshUrls_.size() >= kMeshNamesPerRun) return std::nullopt;
    return meshUrls_[meshName] = meshes_->publish(meshName);
}

void FeedHub::flushFrame() {
    if (frame_.empty()) return;
    const int32_t time = frame_.front().time;
    if (!runStart_) runStart_.emplace(nextSequence_, time);
    SharedMessage frame = share(frameMessage(nextSequence_++, time, frame_));
    frame_.clear();
    remember(frame, time);
    for (auto& entry : mailboxes_) entry.second->pushFrame(frame);
}

void FeedHub::remember(const SharedMessage& frame, int32_t time) {
    history_.push_back({frame, time});
    historyBytes_ += frame->size();
    // Times within a run only grow; one that goes back leaves the window as it was.
    const int64_t oldest = static_cast<int64_t>(time) - limits_.historyMs;
    while (history_.size() > 1 &&
           (historyBytes_ > limits_.historyBytes || history_.front().time < oldest)) {
        historyBytes_ -= history_.front().text->size();
        history_.pop_front();
    }
}

void FeedHub::broadcast(const SharedMessage& text, MessageKind kind) {
    for (auto& entry : mailboxes_) entry.second->push(text, kind);
}

}  // namespace wenlox::tools::view
