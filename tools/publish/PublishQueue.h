// The bounded hand-over from the receive threads to the publishing thread.
//
// A receive thread never waits here: past the bound, the oldest record batches of the
// same run that no server has taken yet are let go, and the run counts what it lost.
// Starts and ends of runs are never let go, so every run's status is told.
#ifndef WENLOX_TOOLS_PUBLISH_PUBLISHQUEUE_H
#define WENLOX_TOOLS_PUBLISH_PUBLISHQUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tools/common/ConnectionSummary.h"

namespace wenlox::tools::publish {

struct PublishedRun;

struct PublishItem {
    enum class Kind { start, records, end };
    Kind kind = Kind::records;
    std::shared_ptr<PublishedRun> run;
    std::string bytes;          // records: the messages exactly as they arrived
    int64_t recordCount = 0;    // records: whole messages in `bytes`
    bool beforePause = false;   // records: the stream paused after them
    ConnectionSummary summary;  // end
};

// What a run lost in the queue, written under the queue's lock.
struct QueueLoss {
    int64_t records = 0;
    int64_t bytes = 0;
};

class PublishQueue {
public:
    explicit PublishQueue(int64_t boundBytes) : boundBytes_(boundBytes) {}

    void push(PublishItem item);
    // The next item; nothing once closed and empty, or when `until` passes first.
    std::optional<PublishItem> take(std::chrono::steady_clock::time_point until);
    // No more items come; take() hands out what is left.
    void close();

    QueueLoss lossOf(const PublishedRun& run) const;
    int64_t bytesHeld() const;
    // What is still held, for the report at the end: items and records.
    std::deque<PublishItem> drain();

private:
    void makeRoom(const PublishItem& incoming, QueueLoss& loss);

    const int64_t boundBytes_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<PublishItem> items_;
    int64_t bytes_ = 0;
    bool closed_ = false;
};

}  // namespace wenlox::tools::publish

#endif
