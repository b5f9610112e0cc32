// The pacing of a replay that pages may pause, resume and seek.
//
// Requests come from any thread (the view's server thread, for a page); the
// replay thread takes them at its next wait, within Pacer::kLongestSleep.
// Records go out by their times as the Pacer has them, except that:
// - paused, nothing later than the last record let through goes out (the rest
//   of that time step still does, so that a step is never split);
// - after a seek to T, every record up to T goes out at once, paused or not,
//   and pacing goes on from T; a seek to before the last record let through
//   asks the caller to start the recording over (`Due::rewind`), and the
//   records up to T then go out at once from the start.
#ifndef WENLOX_TOOLS_VIEW_REPLAYPACING_H
#define WENLOX_TOOLS_VIEW_REPLAYPACING_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "tools/common/Pacer.h"

namespace wenlox::tools::view {

class ReplayPacing {
public:
    enum class Due { now, rewind, stop };

    // `factor` and `stopRequested` as for Pacer.
    ReplayPacing(double factor, std::function<bool()> stopRequested,
                 Pacer::Timing timing = Pacer::Timing());

    // Any thread.
    void pause();
    void play();
    void seek(int32_t time);

    // The replay thread: called whenever a request has been taken, with
    // whether the replay is paused and how often it was started over.
    void onChange(std::function<void(bool paused, uint64_t rewinds)> changed);

    // The replay thread, for a record stamped `time` (ms).
    Due waitUntilDue(int32_t time);
    // After the recording's end: waits for a seek that needs it started over
    // (`Due::rewind`), or a stop.
    Due waitAtEnd();
    // The recording plays from its start again.
    void startedOver();

private:
    struct Requests {
        bool paused = false;
        std::optional<int32_t> seek;
        bool pending = false;
    };

    bool requestPending() const;
    bool takeRequests();  // true: a rewind is due
    Due letThrough(int32_t time);
    void nap();

    std::function<bool()> stopRequested_;
    Pacer::Timing timing_;
    Pacer pacer_;
    std::function<void(bool, uint64_t)> changed_;

    mutable std::mutex mutex_;
    Requests requests_;

    // The replay thread's own.
    bool paused_ = false;
    std::optional<int32_t> catchUpTo_;
    std::optional<int32_t> lastLetThrough_;
    uint64_t rewinds_ = 0;
};

}  // namespace wenlox::tools::view

#endif
