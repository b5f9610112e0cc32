// Counts events that another thread reports, so that a test can wait for the n-th one
// itself instead of sleeping and looking.
#ifndef WENLOX_TESTS_TOOLS_EVENTCOUNT_H
#define WENLOX_TESTS_TOOLS_EVENTCOUNT_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wenlox::test {

class EventCount {
public:
    // Returns the count before this event.
    int add() {
        std::lock_guard<std::mutex> guard(lock_);
        int before = count_++;
        changed_.notify_all();
        return before;
    }

    int count() const {
        std::lock_guard<std::mutex> guard(lock_);
        return count_;
    }

    // True once `count` events have been reported; false when `patience` ran out first.
    bool waitFor(int count, std::chrono::milliseconds patience) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, patience, [&] { return count_ >= count; });
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;
};

}  // namespace wenlox::test

#endif
