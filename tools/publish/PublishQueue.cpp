#include "PublishQueue.h"

#include "PublishedRun.h"

namespace wenlox::tools::publish {

void PublishQueue::makeRoom(const PublishItem& incoming, QueueLoss& loss) {
    const int64_t needed = static_cast<int64_t>(incoming.bytes.size());
    for (auto it = items_.begin(); it != items_.end() && bytes_ + needed > boundBytes_;) {
        if (it->kind != PublishItem::Kind::records || it->run != incoming.run) {
            ++it;
            continue;
        }
        loss.records += it->recordCount;
        loss.bytes += static_cast<int64_t>(it->bytes.size());
        bytes_ -= static_cast<int64_t>(it->bytes.size());
        it = items_.erase(it);
    }
}

void PublishQueue::push(PublishItem item) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (item.kind == PublishItem::Kind::records) {
            QueueLoss& loss = item.run->lost;
            makeRoom(item, loss);
            // The run has nothing older left to let go: the newest goes instead.
            if (bytes_ + static_cast<int64_t>(item.bytes.size()) > boundBytes_) {
                loss.records += item.recordCount;
                loss.bytes += static_cast<int64_t>(item.bytes.size());
                return;
            }
            bytes_ += static_cast<int64_t>(item.bytes.size());
        }
        items_.push_back(std::move(item));
    }
    ready_.notify_one();
}

std::optional<PublishItem> PublishQueue::take(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ready_.wait_until(lock, until, [this] { return !items_.empty() || closed_; }))
        return std::nullopt;
    if (items_.empty()) return std::nullopt;
    PublishItem item = std::move(items_.front());
    items_.pop_front();
    bytes_ -= static_cast<int64_t>(item.bytes.size());
    return item;
}

void PublishQueue::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

QueueLoss PublishQueue::lossOf(const PublishedRun& run) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return run.lost;
}

int64_t PublishQueue::bytesHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

std::deque<PublishItem> PublishQueue::drain() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<PublishItem> left;
    left.swap(items_);
    bytes_ = 0;
    return left;
}

}  // namespace wenlox::tools::publish
