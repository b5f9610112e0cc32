#include "McapRecordingSink.h"

#include <chrono>

#include "tools/common/RecordJson.h"
#include "tools/common/RecordingSink.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools::formats {

namespace {

// Well inside the chunk's age of a second.
constexpr auto kFlushCheck = std::chrono::milliseconds(200);
// The receive thread wakes the writer only for this much, and the writer otherwise takes
// what has come every few milliseconds: waking it for every small read of the socket would
// cost more than the encoding.
constexpr std::size_t kWakeBytes = 256u << 10;
constexpr auto kBatchWait = std::chrono::milliseconds(5);

}  // namespace

McapRecordingSink::McapRecordingSink(std::string basePath, RecordingOptions options,
                                     std::ostream& status, bool openFirstFileNow)
    : basePath_(std::move(basePath)), options_(std::move(options)), status_(status) {
    if (openFirstFileNow) {
        open(basePath_);
        firstFileUnused_ = true;
    }
    writer_ = std::thread([this] { writeWhileRunning(); });
}

McapRecordingSink::~McapRecordingSink() {
    try {
        handOver();
    } catch (const ToolError&) {
        // The write error it reports has nowhere to go at this point.
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        waitUntilWritten(lock);
        stopping_ = true;
    }
    queued_.notify_all();
    writer_.join();
    try {
        close();
    } catch (const ToolError&) {
        // Nothing is left to report to at this point.
    }
}

void McapRecordingSink::writeWhileRunning() {
    std::vector<Batch> batches;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            queued_.wait_for(lock, kFlushCheck);
            if (queue_.empty()) {
                if (recording_ && !writeError_) {
                    try {
                        recording_->flushIfDue();
                    } catch (const ToolError&) {
                        writeError_ = std::current_exception();
                    }
                }
                continue;
            }
        }
        // A few small reads make a batch worth waking for.
        if (queuedFootprint_ < kWakeBytes && !drainRequested_) queued_.wait_for(lock, kBatchWait);
        std::swap(batches, queue_);
        queuedFootprint_ = 0;
        writing_ = true;
        lock.unlock();
        // The room just made lets a waiting receive thread go on while this batch is written.
        written_.notify_all();
        std::exception_ptr error;
        try {
            if (recording_)
                for (const Batch& batch : batches)
                    for (const Queued& queued : batch.records) {
                        const unsigned char* bytes = batch.bytes.data() + queued.offset;
                        const MessageBytes message{bytes, queued.size};
                        if (queued.textSize == 0) {
                            recording_->message(queued.record.record(), message);
                            continue;
                        }
                        recording_->message(
                            queued.record.record(), message,
                            std::string_view(reinterpret_cast<const char*>(bytes + queued.size),
                                             queued.textSize));
                    }
        } catch (const ToolError&) {
            error = std::current_exception();
        }
        batches.clear();
        lock.lock();
        writing_ = false;
        if (error && !writeError_) writeError_ = error;
        written_.notify_all();
    }
}

void McapRecordingSink::waitUntilWritten(std::unique_lock<std::mutex>& lock) {
    drainRequested_ = true;
    queued_.notify_all();
    written_.wait(lock, [this] { return (queue_.empty() && !writing_) || writeError_; });
    drainRequested_ = false;
}

void McapRecordingSink::rethrowWriteError() {
    if (!writeError_) return;
    std::exception_ptr error = writeError_;
    // The connection's file is given up; the next connection starts afresh.
    writeError_ = nullptr;
    queue_.clear();
    queuedFootprint_ = 0;
    staged_ = Batch();
    std::rethrow_exception(error);
}

void McapRecordingSink::open(const std::string& path) {
    close();
    auto recording = std::make_unique<McapRecording>(path, options_);
    std::lock_guard<std::mutex> lock(mutex_);
    recording_ = std::move(recording);
    currentPath_ = path;
}

void McapRecordingSink::close() {
    std::unique_ptr<McapRecording> recording;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        written_.wait(lock, [this] { return !writing_; });
        queue_.clear();
        queuedFootprint_ = 0;
        staged_ = Batch();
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

void McapRecordingSink::record(const SimData& record, const MessageBytes& message) {
    if (!recording_) return;
    std::size_t textSize = 0;
    if (record.getType() == kCoordinateType) {
        text_.clear();
        appendRecordJson(text_, record);
        textSize = text_.size();
    }
    staged_.records.push_back(
        Queued{RecordCopy(record), staged_.bytes.size(), message.size, textSize});
    staged_.bytes.insert(staged_.bytes.end(), message.data, message.data + message.size);
    staged_.bytes.insert(staged_.bytes.end(), text_.begin(), text_.begin() + textSize);
    if (staged_.footprint() >= kWakeBytes) handOver();
}

// One lock for a batch of records, not one for each.
void McapRecordingSink::handOver() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        rethrowWriteError();
        if (staged_.records.empty() || !recording_) return;
        if (queuedFootprint_ >= kMaxQueuedBytes) {
            queued_.notify_one();
            written_.wait(lock,
                          [this] { return queuedFootprint_ < kMaxQueuedBytes || writeError_; });
        }
        rethrowWriteError();
        queuedFootprint_ += staged_.footprint();
        const std::size_t records = staged_.records.size();
        const std::size_t bytes = staged_.bytes.size();
        queue_.push_back(std::move(staged_));
        staged_ = Batch();
        // The next batch is as large as this one was: sized at once, it is not copied as
        // it grows.
        staged_.records.reserve(records);
        staged_.bytes.reserve(bytes);
    }
    queued_.notify_one();
}

void McapRecordingSink::connectionEnded(const ConnectionSummary&) {
    std::exception_ptr error;
    try {
        handOver();
    } catch (const ToolError&) {
        error = std::current_exception();
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        waitUntilWritten(lock);
        if (!error) std::swap(error, writeError_);
    }
    if (!error) return close();
    // The file is given up either way; the writer's first error is the one to report.
    try {
        close();
    } catch (const ToolError&) {
    }
    std::rethrow_exception(error);
}

}  // namespace wenlox::tools::formats
