#include "McapRecordingSink.h"

#include <chrono>

#include "tools/common/RecordingSink.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools::formats {

namespace {

// Well inside the chunk's age of a second.
constexpr auto kFlushCheck = std::chrono::milliseconds(200);

}  // namespace

McapRecordingSink::McapRecordingSink(std::string basePath, RecordingOptions options,
                                     std::ostream& status)
    : basePath_(std::move(basePath)), options_(std::move(options)), status_(status) {
    open(basePath_);
    firstFileUnused_ = true;
    flusher_ = std::thread([this] { flushWhileOpen(); });
}

McapRecordingSink::~McapRecordingSink() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    flusher_.join();
    try {
        close();
    } catch (const ToolError&) {
        // Nothing is left to report to at this point.
    }
}

void McapRecordingSink::flushWhileOpen() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, kFlushCheck);
        if (!recording_) continue;
        try {
            recording_->flushIfDue();
        } catch (const ToolError&) {
            // The failed stream fails the receive thread's next write too, which reports it.
        }
    }
}

void McapRecordingSink::open(const std::string& path) {
    close();
    auto recording = std::make_unique<McapRecording>(path, options_);
    std::lock_guard<std::mutex> lock(mutex_);
    recording_ = std::move(recording);
    framer_ = MessageFramer();
    currentPath_ = path;
}

void McapRecordingSink::close() {
    std::unique_ptr<McapRecording> recording;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recording = std::move(recording_);
    }
    if (recording) recording->close();
}

void McapRecordingSink::connectionStarted(int connectionNumber) {
    if (!(firstFileUnused_ && connectionNumber == 1))
        open(recordingPath(basePath_, connectionNumber));
    firstFileUnused_ = false;
    status_ << "recording connection " << connectionNumber << " to " << currentPath_ << '\n'
            << std::flush;
}

void McapRecordingSink::bytesReceived(const unsigned char* bytes, int32_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!recording_ || count <= 0) return;
    framer_.feed(bytes, static_cast<std::size_t>(count),
                 [this](const unsigned char* message, std::size_t length) {
                     recording_->message(message, length);
                 });
}

void McapRecordingSink::connectionEnded(const ConnectionSummary&) { close(); }

}  // namespace wenlox::tools::formats
