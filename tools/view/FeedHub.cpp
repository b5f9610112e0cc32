#include "FeedHub.h"

#include <random>

#include "MeshCatalog.h"

namespace wenlox::tools::view {

namespace {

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
    auto box = std::make_unique<Mailbox>(limits_.clientFrames);
    box->pushKept(hello_);
    if (init_) box->pushKept(init_);
    if (runStart_ && runStart_->first + history_.size() < nextSequence_)
        box->pushKept(share(historyMessage(runStart_->first, runStart_->second)));
    for (const HeldFrame& frame : history_) box->pushKept(frame.text);
    if (end_) box->pushKept(end_);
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
        broadcastKept(share(resetMessage()));
        ++runNumber_;
    }
    simulation_.reset();
    objects_.clear();
    init_.reset();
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
    flushFrame();
    objects_[object.index] = object;
    // An object announced after init (the stream never does this, a damaged
    // one might) is shown by sending init again with the whole set.
    if (init_ || (simulation_ && static_cast<int>(objects_.size()) >= simulation_->objectCount))
        sendInit();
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
    end_ = share(endMessage(runRecords_));
    broadcastKept(end_);
}

void FeedHub::sendInit() {
    std::map<int, std::string> meshUrls;
    if (meshes_) {
        for (const auto& entry : objects_) {
            std::optional<std::string> url = meshes_->publish(entry.second.meshName);
            if (url) meshUrls[entry.first] = *url;
        }
    }
    init_ = share(initMessage(simulation_, objects_, meshUrls, runNumber_));
    broadcastKept(init_);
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

void FeedHub::broadcastKept(const SharedMessage& text) {
    for (auto& entry : mailboxes_) entry.second->pushKept(text);
}

}  // namespace wenlox::tools::view
