#include "Progress.h"

#include <iomanip>

namespace wenlox::tools {

namespace {

// Looking at the clock for every message would cost more than the message.
constexpr uint64_t kMessagesBetweenLooks = 4096;
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

}  // namespace

Progress::Progress(std::ostream& terminal, bool enabled) : terminal_(terminal), enabled_(enabled) {}

Progress::~Progress() {
    if (drawn_) terminal_ << "\r\033[K" << std::flush;
}

void Progress::note(uint64_t messages, int32_t timeMs) {
    if (!enabled_ || messages % kMessagesBetweenLooks != 0) return;
    const Clock::time_point now = Clock::now();
    if (now < nextDraw_) return;
    nextDraw_ = now + kRedrawEvery;
    drawn_ = true;
    terminal_ << "\rwenlox-convert: " << messages << " messages, t = " << std::fixed
              << std::setprecision(1) << timeMs / 1000.0 << " s\033[K" << std::defaultfloat
              << std::flush;
}

}  // namespace wenlox::tools
