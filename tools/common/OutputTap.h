// Watches what the process writes to standard output without changing it: everything
// written to descriptor 1 (printf, the command window, the transport's diagnostic lines)
// passes through a pipe, and a thread writes it on to the real standard output as it
// comes, handing each complete line to a watcher too.
#ifndef WENLOX_TOOLS_COMMON_OUTPUTTAP_H
#define WENLOX_TOOLS_COMMON_OUTPUTTAP_H

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace wenlox::tools {

class OutputTap {
public:
    // Called on the tap's thread with each line, its newline included.
    using LineWatcher = std::function<void(const std::string& line)>;

    // Starts tapping; when the descriptors cannot be rearranged nothing changes and
    // active() is false.
    explicit OutputTap(LineWatcher watcher);
    // Flushes, passes on what is left and gives descriptor 1 back.
    ~OutputTap();
    OutputTap(const OutputTap&) = delete;
    OutputTap& operator=(const OutputTap&) = delete;

    bool active() const { return reader_.joinable(); }

    // Returns once everything written to standard output so far has been seen by the
    // watcher (C streams are flushed first).
    void catchUp();

private:
    void pass();
    void take(const char* bytes, std::size_t count);

    LineWatcher watcher_;
    int realOutput_ = -1;
    int pipeRead_ = -1;
    std::thread reader_;
    std::string line_;
    std::string heldBack_;  // the start of what may be a marker

    std::mutex mutex_;
    std::condition_variable caughtUp_;
    unsigned long markersSent_ = 0;
    unsigned long markersSeen_ = 0;
};

}  // namespace wenlox::tools

#endif
