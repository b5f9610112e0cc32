#include "OutputTap.h"

#include <cstdio>
#include <cstring>

#include "tools/common/platform/FileDescriptors.h"
#include "tools/common/platform/InputFile.h"
#include "tools/common/platform/Pipe.h"

namespace wenlox::tools {

namespace {

// Written by catchUp and taken out again by the tap: two bytes no diagnostic or command
// window text holds, so that nothing the user sees changes.
const char kMarker[] = "\x1d\x1e";
const std::size_t kMarkerLength = 2;

}  // namespace

OutputTap::OutputTap(LineWatcher watcher) : watcher_(std::move(watcher)) {
    std::fflush(stdout);
    int pipe[2];
    if (!platform::createPipe(pipe)) return;
    realOutput_ = platform::duplicateDescriptor(1);
    if (realOutput_ < 0 || !platform::redirectDescriptor(pipe[1], 1)) {
        if (realOutput_ >= 0) platform::closeDescriptor(realOutput_);
        realOutput_ = -1;
        platform::closeDescriptor(pipe[0]);
        platform::closeDescriptor(pipe[1]);
        return;
    }
    platform::closeDescriptor(pipe[1]);
    pipeRead_ = pipe[0];
    reader_ = std::thread(&OutputTap::pass, this);
}

OutputTap::~OutputTap() {
    if (!active()) return;
    std::fflush(stdout);
    // Descriptor 1 back on the real output closes the pipe's last writing end: the tap
    // reads to the end of what is left and stops.
    platform::redirectDescriptor(realOutput_, 1);
    reader_.join();
    platform::closeDescriptor(pipeRead_);
    platform::closeDescriptor(realOutput_);
}

void OutputTap::catchUp() {
    if (!active()) return;
    std::fflush(stdout);
    std::unique_lock<std::mutex> guard(mutex_);
    unsigned long awaited = ++markersSent_;
    guard.unlock();
    platform::writeAll(1, kMarker, kMarkerLength);
    guard.lock();
    caughtUp_.wait(guard, [&] { return markersSeen_ >= awaited; });
}

void OutputTap::pass() {
    char chunk[4096];
    for (;;) {
        long count = platform::readSome(pipeRead_, chunk, sizeof chunk);
        if (count < 0 && platform::interruptedBySignal()) continue;
        if (count <= 0) break;
        take(chunk, static_cast<std::size_t>(count));
    }
    if (!heldBack_.empty()) platform::writeAll(realOutput_, heldBack_.data(), heldBack_.size());
    if (!line_.empty()) watcher_(line_);
    std::lock_guard<std::mutex> guard(mutex_);
    markersSeen_ = markersSent_;
    caughtUp_.notify_all();
}

// Passes the bytes on at once, without the markers, and hands out the lines they complete.
void OutputTap::take(const char* bytes, std::size_t count) {
    std::string text = heldBack_;
    text.append(bytes, count);
    heldBack_.clear();
    std::size_t markers = 0;
    std::string shown;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t found = text.find(kMarker, position);
        if (found == std::string::npos) {
            shown.append(text, position, std::string::npos);
            break;
        }
        shown.append(text, position, found - position);
        position = found + kMarkerLength;
        ++markers;
    }
    // A marker's first byte at the very end may be cut from the rest of it.
    if (!shown.empty() && shown.back() == kMarker[0]) {
        heldBack_ = shown.substr(shown.size() - 1);
        shown.pop_back();
    }
    platform::writeAll(realOutput_, shown.data(), shown.size());
    for (char c : shown) {
        line_ += c;
        if (c != '\n') continue;
        watcher_(line_);
        line_.clear();
    }
    if (markers == 0) return;
    std::lock_guard<std::mutex> guard(mutex_);
    markersSeen_ += markers;
    caughtUp_.notify_all();
}

}  // namespace wenlox::tools
