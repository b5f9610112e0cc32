// The bound on connections served at once: a slot is taken before a connection is
// accepted and given back when its thread ends. While none is free the receiver does
// not accept, so further simulations wait in the listening socket's backlog, connected
// and unread, instead of being accepted and dropped.
#ifndef WENLOX_TOOLS_RECV_CONNECTIONSLOTS_H
#define WENLOX_TOOLS_RECV_CONNECTIONSLOTS_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wenlox::tools {

class ConnectionSlots {
public:
    explicit ConnectionSlots(int count) : free_(count) {}

    // Waits up to `timeoutMs` for a free slot and takes it; false when none freed.
    bool take(int timeoutMs) {
        std::unique_lock<std::mutex> guard(mutex_);
        if (!freed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [this] { return free_ > 0; }))
            return false;
        --free_;
        return true;
    }

    void giveBack() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++free_;
        }
        freed_.notify_all();
    }

    bool anyFree() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return free_ > 0;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    int free_;
};

}  // namespace wenlox::tools

#endif
