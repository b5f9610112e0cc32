#include "RecordInbox.h"

#include <algorithm>
#include <atomic>

namespace wenlox::tools {

namespace {

bool isRunMarker(const FeedEvent& event) {
    return std::holds_alternative<RunStarted>(event) || std::holds_alternative<RunEnded>(event);
}

}  // namespace

RecordInbox::RecordInbox(InboxLimits limits) : limits_(limits) {}

std::size_t RecordInbox::costOf(const FeedEvent& event) {
    std::size_t cost = sizeof(std::pair<std::size_t, FeedEvent>);
    if (auto* object = std::get_if<ObjectInfo>(&event))
        cost += object->meshName.capacity() + object->objectName.capacity();
    if (auto* simulation = std::get_if<SimulationInfo>(&event)) cost += simulation->name.capacity();
    return cost;
}

bool RecordInbox::fits(std::size_t cost) const {
    return pendingBytes_ + publishedBytes_ + cost <= limits_.bytes;
}

void RecordInbox::push(const CoordinateSample& sample) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.samples_.size() >= limits_.samples || !fits(sizeof sample)) {
        ++dropped_.samples;
        return;
    }
    pending_.samples_.push_back(sample);
    pendingBytes_ += sizeof sample;
    ++segments_[sample.connection].samples;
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
    if (isRunMarker(event)) startSegment(connectionOf(event));
    append(std::move(event), cost);
}

void RecordInbox::append(FeedEvent event, std::size_t cost) {
    const int slot = static_cast<int>(pending_.controls_.size());
    if (auto* object = std::get_if<ObjectInfo>(&event)) {
        segments_[object->connection].objectSlot[static_cast<uint8_t>(object->index)] = slot;
    } else if (auto* simulation = std::get_if<SimulationInfo>(&event)) {
        startSegment(simulation->connection);
        Segment& segment = segments_[simulation->connection];
        segment.simulationSlot = slot;
        segment.samplesAtSimulation = segment.samples;
    }
    pending_.controls_.emplace_back(pending_.samples_.size(), std::move(event));
    pendingBytes_ += cost;
}

bool RecordInbox::replaceObject(const ObjectInfo& object) {
    auto segment = segments_.find(object.connection);
    if (segment == segments_.end()) return false;
    int slot = segment->second.objectSlot[static_cast<uint8_t>(object.index)];
    if (slot == kNoSlot) return false;
    FeedEvent& held = pending_.controls_[static_cast<std::size_t>(slot)].second;
    pendingBytes_ -= costOf(held);
    held = object;
    pendingBytes_ += costOf(held);
    return true;
}

// A simulation record with no coordinate of its connection since the previous
// one starts a run that supersedes the previous one before it showed
// anything: the previous record and the objects announced after it are
// dropped, and it takes their place.
bool RecordInbox::replaceSimulation(SimulationInfo& simulation) {
    auto found = segments_.find(simulation.connection);
    if (found == segments_.end()) return false;
    const Segment& segment = found->second;
    if (segment.simulationSlot == kNoSlot || segment.samples != segment.samplesAtSimulation)
        return false;
    dropPendingOf(simulation.connection, static_cast<std::size_t>(segment.simulationSlot));
    FeedEvent event = std::move(simulation);
    const std::size_t cost = costOf(event);
    append(std::move(event), cost);
    return true;
}

// Removes the connection's events from `from` on. Other connections' events
// after them move up, and so do the slots that name them.
void RecordInbox::dropPendingOf(int connection, std::size_t from) {
    auto& controls = pending_.controls_;
    std::vector<int> movedTo(controls.size() - from, kNoSlot);
    std::size_t kept = from;
    for (std::size_t i = from; i < controls.size(); ++i) {
        if (connectionOf(controls[i].second) == connection) {
            pendingBytes_ -= costOf(controls[i].second);
            continue;
        }
        movedTo[i - from] = static_cast<int>(kept);
        if (kept != i) controls[kept] = std::move(controls[i]);
        ++kept;
    }
    controls.resize(kept);
    startSegment(connection);
    const auto remap = [&](int& slot) {
        if (slot != kNoSlot && static_cast<std::size_t>(slot) >= from)
            slot = movedTo[static_cast<std::size_t>(slot) - from];
    };
    for (auto& entry : segments_) {
        for (int& slot : entry.second.objectSlot) remap(slot);
        remap(entry.second.simulationSlot);
    }
}

void RecordInbox::startSegment(int connection) {
    Segment& segment = segments_[connection];
    segment.objectSlot.fill(kNoSlot);
    segment.simulationSlot = kNoSlot;
}

void RecordInbox::takeAll(InboxBatch& batch) {
    batch.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(batch, pending_);
    pendingBytes_ = 0;
    segments_.clear();
}

RecordInbox::Reader RecordInbox::addReader() {
    std::lock_guard<std::mutex> lock(mutex_);
    publishPending();
    nextFor_.push_back(firstPublished_ + published_.size());
    return nextFor_.size() - 1;
}

void RecordInbox::takeAll(Reader reader, InboxBatches& batches) {
    batches.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    publishPending();
    for (uint64_t next = nextFor_.at(reader); next < firstPublished_ + published_.size(); ++next)
        batches.push_back(published_[static_cast<std::size_t>(next - firstPublished_)].first);
    nextFor_[reader] = firstPublished_ + published_.size();
    releaseTaken();
}

void RecordInbox::publishPending() {
    if (pending_.size() == 0) return;
    std::shared_ptr<InboxBatch> batch;
    // A batch that no reader holds any more lends its storage, so that a steady stream
    // allocates nothing.
    if (!retired_.empty() && retired_.front().use_count() == 1) {
        // Pairs with the release of the last reader's reference: its reads are done.
        std::atomic_thread_fence(std::memory_order_acquire);
        batch = std::move(retired_.front());
        retired_.pop_front();
    } else {
        batch = std::make_shared<InboxBatch>();
    }
    batch->clear();
    std::swap(*batch, pending_);
    published_.emplace_back(std::move(batch), pendingBytes_);
    publishedBytes_ += pendingBytes_;
    pendingBytes_ = 0;
    segments_.clear();
}

void RecordInbox::releaseTaken() {
    constexpr std::size_t kRetiredKept = 2;
    const uint64_t taken = *std::min_element(nextFor_.begin(), nextFor_.end());
    for (; firstPublished_ < taken; ++firstPublished_) {
        publishedBytes_ -= published_.front().second;
        retired_.push_back(std::move(published_.front().first));
        published_.pop_front();
        if (retired_.size() > kRetiredKept) retired_.pop_front();
    }
}

InboxDrops RecordInbox::dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

}  // namespace wenlox::tools
