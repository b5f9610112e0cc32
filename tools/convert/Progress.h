// A line on a terminal that tells how far a conversion has got, for one that takes more
// than a second; nothing at all elsewhere (a log file, a pipe).
#ifndef WENLOX_TOOLS_CONVERT_PROGRESS_H
#define WENLOX_TOOLS_CONVERT_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <ostream>

namespace wenlox::tools {

class Progress {
public:
    Progress(std::ostream& terminal, bool enabled);
    // Clears the line, if one was drawn.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // After each message: how many so far, and the simulated time reached.
    void note(uint64_t messages, int32_t timeMs);

private:
    using Clock = std::chrono::steady_clock;

    std::ostream& terminal_;
    bool enabled_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point nextDraw_ = start_ + std::chrono::seconds(1);
    bool drawn_ = false;
};

}  // namespace wenlox::tools

#endif
