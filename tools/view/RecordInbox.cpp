#include "RecordInbox.h"

namespace wenlox::tools::view {

namespace {

bool isRunMarker(const FeedEvent& event) {
    return std::holds_alternative<RunStarted>(event) || std::holds_alternative<RunEnded>(event);
}

}  // namespace

RecordInbox::RecordInbox(InboxLimits limits) : limits_(limits) { objectSlot_.fill(kNoSlot); }

std::size_t RecordInbox::costOf(const FeedEvent& event) {
    std::size_t cost = sizeof(std::pair<std::size_t, FeedEvent>);
    if (auto* object = std::get_if<ObjectInfo>(&event))
        cost += object->meshName.capacity() + object->objectName.capacity();
    if (auto* simulation = std::get_if<SimulationInfo>(&event)) cost += simulation->name.capacity();
    return cost;
}

bool RecordInbox::fits(std::size_t cost) const { return pendingBytes_ + cost <= limits_.bytes; }

void RecordInbox::push(const CoordinateSample& sample) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.samples_.size() >= limits_.samples || !fits(sizeof sample)) {
        ++dropped_.samples;
        return;
    }
    pending_.samples_.push_back(sample);
    pendingBytes_ += sizeof sample;
}

void RecordInbox::push(FeedEvent event) {
    if (auto* sample = std::get_if<CoordinateSample>(&event)) return push(*sample);
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto* object = std::get_if<ObjectInfo>(&event)) {
        if (replaceObject(*object)) return;
    } else if (auto* simulation = std::get_if<SimulationInfo>(&event)) {
        if (replaceSimulation(*simulation)) return;
    }
    const std::size_t cost = costOf(event);
    // Run markers come one per connection, so they are never what floods the
    // inbox, and losing one would merge two runs.
    if (!isRunMarker(event) && (pending_.controls_.size() >= limits_.controls || !fits(cost))) {
        ++dropped_.controls;
        return;
    }
    if (isRunMarker(event)) startSegment();
    append(std::move(event), cost);
}

void RecordInbox::append(FeedEvent event, std::size_t cost) {
    const int slot = static_cast<int>(pending_.controls_.size());
    if (auto* object = std::get_if<ObjectInfo>(&event)) {
        objectSlot_[static_cast<uint8_t>(object->index)] = slot;
    } else if (std::holds_alternative<SimulationInfo>(event)) {
        startSegment();
        simulationSlot_ = slot;
        samplesAtSimulation_ = pending_.samples_.size();
    }
    pending_.controls_.emplace_back(pending_.samples_.size(), std::move(event));
    pendingBytes_ += cost;
}

bool RecordInbox::replaceObject(const ObjectInfo& object) {
    int slot = objectSlot_[static_cast<uint8_t>(object.index)];
    if (slot == kNoSlot) return false;
    FeedEvent& held = pending_.controls_[static_cast<std::size_t>(slot)].second;
    pendingBytes_ -= costOf(held);
    held = object;
    pendingBytes_ += costOf(held);
    return true;
}

// A simulation record with no coordinate since the previous one starts a run
// that supersedes the previous one before it showed anything: the previous
// record and the objects announced after it are dropped, and it takes their place.
bool RecordInbox::replaceSimulation(SimulationInfo& simulation) {
    if (simulationSlot_ == kNoSlot || pending_.samples_.size() != samplesAtSimulation_)
        return false;
    const std::size_t first = static_cast<std::size_t>(simulationSlot_);
    for (std::size_t i = first; i < pending_.controls_.size(); ++i)
        pendingBytes_ -= costOf(pending_.controls_[i].second);
    pending_.controls_.resize(first);
    FeedEvent event = std::move(simulation);
    const std::size_t cost = costOf(event);
    append(std::move(event), cost);
    return true;
}

void RecordInbox::startSegment() {
    objectSlot_.fill(kNoSlot);
    simulationSlot_ = kNoSlot;
}

void RecordInbox::takeAll(InboxBatch& batch) {
    batch.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(batch, pending_);
    pendingBytes_ = 0;
    startSegment();
}

InboxDrops RecordInbox::dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

}  // namespace wenlox::tools::view
