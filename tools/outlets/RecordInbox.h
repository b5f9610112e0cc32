// The one place the receive thread and the live outlets' server threads meet: a
// short critical section per record, so the receive loop never waits on a
// client. Whatever arrives, what waits here stays within a bound in entries
// and in bytes: a repeated simulation or object record replaces what it
// describes, and past the bound records are dropped and counted, never held.
//
// The view and the Foxglove feed read one inbox, each on its own thread: a
// record is handed over once, and each hand-over is one batch that every reader
// is given in turn, shared, not copied. A batch counts against the bound in
// bytes until every reader has taken it.
#ifndef WENLOX_TOOLS_OUTLETS_RECORDINBOX_H
#define WENLOX_TOOLS_OUTLETS_RECORDINBOX_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "FeedEvents.h"

namespace wenlox::tools {

struct InboxLimits {
    std::size_t samples = 1u << 18;  // coordinates per hand-over (10 ms apart)
    std::size_t controls = 4096;     // other events per hand-over (run markers always pass)
    std::size_t bytes = 16u << 20;   // both together, text fields included
};

// What arrived between two drains. Coordinates, nearly all of the traffic,
// are kept apart in their own compact list; every other event notes how many
// coordinates came before it, so that `replay` restores the order.
class InboxBatch {
public:
    // `visit` returns false to stop the replay (the view is shutting down). It
    // takes a FeedEvent, and may take a CoordinateSample of its own, so that the
    // bulk of the stream goes without the detour through a general event.
    template <class Visitor>
    bool replay(Visitor&& visit) const {
        std::size_t next = 0;
        for (const auto& control : controls_) {
            for (; next < control.first; ++next)
                if (!visit(samples_[next])) return false;
            if (!visit(control.second)) return false;
        }
        for (; next < samples_.size(); ++next)
            if (!visit(samples_[next])) return false;
        return true;
    }
    std::size_t size() const { return samples_.size() + controls_.size(); }

private:
    friend class RecordInbox;
    void clear() {
        samples_.clear();
        controls_.clear();
    }
    std::vector<CoordinateSample> samples_;
    std::vector<std::pair<std::size_t, FeedEvent>> controls_;
};

// What a reader takes: the batches handed over since it last took, in order.
using InboxBatches = std::vector<std::shared_ptr<const InboxBatch>>;

struct InboxDrops {
    uint64_t samples = 0;
    uint64_t controls = 0;
};

class RecordInbox {
public:
    explicit RecordInbox(InboxLimits limits = {});

    void push(const CoordinateSample& sample);
    void push(FeedEvent event);
    // For an inbox of one reader: hands over what arrived and takes `batch`'s
    // storage back for reuse, so that a steady stream allocates nothing.
    void takeAll(InboxBatch& batch);

    // A further reader (the first is there from the start), given what arrives
    // from now on.
    using Reader = std::size_t;
    Reader addReader();
    // What arrived since `reader` last took; lets go of the batches in `batches`.
    void takeAll(Reader reader, InboxBatches& batches);
    InboxDrops dropped() const;
    uint64_t droppedSamples() const { return dropped().samples; }

    // What a pending event costs against the byte bound.
    static std::size_t costOf(const FeedEvent& event);

private:
    static constexpr int kNoSlot = -1;
    // Within one connection's current run among the pending events: where
    // each object's record and the simulation record sit, and how many of the
    // connection's coordinates had come before the latter, so that a repeat
    // replaces them in place.
    struct Segment {
        Segment() { objectSlot.fill(kNoSlot); }
        std::array<int, 256> objectSlot;
        int simulationSlot = kNoSlot;
        std::size_t samplesAtSimulation = 0;
        std::size_t samples = 0;  // the connection's coordinates pending
    };

    bool replaceObject(const ObjectInfo& object);
    bool replaceSimulation(SimulationInfo& simulation);
    void dropPendingOf(int connection, std::size_t from);
    void startSegment(int connection);
    bool fits(std::size_t cost) const;
    void append(FeedEvent event, std::size_t cost);
    void publishPending();
    void releaseTaken();

    mutable std::mutex mutex_;
    InboxLimits limits_;
    InboxBatch pending_;
    std::size_t pendingBytes_ = 0;
    InboxDrops dropped_;
    // One per connection with events pending: as many as connections send at once.
    std::map<int, Segment> segments_;

    // Handed over and not yet taken by every reader: batch number `firstPublished_`
    // onwards, with what each cost.
    std::deque<std::pair<std::shared_ptr<InboxBatch>, std::size_t>> published_;
    // Taken by every reader, perhaps still held by one: storage for later batches.
    std::deque<std::shared_ptr<InboxBatch>> retired_;
    std::size_t publishedBytes_ = 0;
    uint64_t firstPublished_ = 0;
    std::vector<uint64_t> nextFor_{0};  // per reader: the number of its next batch
};

}  // namespace wenlox::tools

#endif
