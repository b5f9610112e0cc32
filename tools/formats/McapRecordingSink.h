// wenlox-recv's --record FILE.mcap: each connection to its own recording in the container
// format, named as the .rec recordings are (run.mcap, run-2.mcap, ...).
//
// Every record comes with its message (RecordSink.h), so /wenlox/raw holds the bytes
// exactly as they arrived. The receive thread only copies each record and its bytes into
// a batch of its own, handed to the writer under one lock at a time (at 256 KiB, when the
// stream pauses, at the run's end): a thread of the sink's own encodes the channels and writes the
// file, decoding nothing again, so the receiver reads the socket as fast with a recording as
// without. Only a coordinate record's /wenlox/coordinates text, which needs nothing but the
// record, is written on the receive thread, beside its bytes: it is the writer's largest
// share of work, and the receive thread waits for the socket most of the time. That thread also
// closes the open chunk once it is a second old, so that a receiver killed while the stream pauses
// still leaves every record up to the pause.
//
// Nothing is ever dropped: when the queue holds kMaxQueuedBytes, the receive thread waits
// for the writer, and TCP slows the sender.
#ifndef WENLOX_TOOLS_FORMATS_MCAPRECORDINGSINK_H
#define WENLOX_TOOLS_FORMATS_MCAPRECORDINGSINK_H

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "McapRecording.h"
#include "tools/common/RecordCopy.h"
#include "tools/common/RecordSink.h"

namespace wenlox::tools::formats {

class McapRecordingSink : public RecordSink {
public:
    // What the queue may hold (records and bytes together, about 200 bytes for a
    // coordinate record): some 80,000 records, a twentieth of a second of the fastest
    // stream; the writer's batch may hold as much again.
    static constexpr std::size_t kMaxQueuedBytes = 16u << 20;

    // With `openFirstFileNow` the first file is opened at once, so that a path that cannot
    // be written fails before any connection; without it every file is opened as its
    // connection starts (one sink per connection). Throws ToolError.
    McapRecordingSink(std::string basePath, RecordingOptions options, std::ostream& status,
                      bool openFirstFileNow = true);
    ~McapRecordingSink() override;

    void connectionStarted(int connectionNumber) override;
    // Throws the ToolError of a write that failed on the writer's thread.
    void record(const SimData& record, const MessageBytes& message) override;
    // The stream pauses: what is staged goes to the writer.
    void flush() override { handOver(); }
    // Returns once every byte received has been written and the file closed.
    void connectionEnded(const ConnectionSummary& summary) override;

private:
    void open(const std::string& path);
    void close();
    void writeWhileRunning();
    // With the lock held: waits until the writer has written everything queued.
    void waitUntilWritten(std::unique_lock<std::mutex>& lock);
    void rethrowWriteError();

    std::string basePath_;
    RecordingOptions options_;
    std::ostream& status_;
    std::string currentPath_;
    bool firstFileUnused_ = false;

    // The receive thread touches the recording only while the writer is idle with an empty
    // queue (opening and closing); the writer only while a recording is open.
    std::mutex mutex_;
    std::condition_variable queued_;   // bytes to write, or stopping
    std::condition_variable written_;  // the queue has room, or is empty and idle
    struct Queued {
        RecordCopy record;
        std::size_t offset;  // of its message in the queue's bytes
        std::size_t size;
        std::size_t textSize;  // its /wenlox/coordinates text, after the message; 0: none
    };
    struct Batch {
        std::vector<Queued> records;
        std::vector<unsigned char> bytes;
        std::size_t footprint() const { return bytes.size() + records.size() * sizeof(Queued); }
    };
    void handOver();

    // Filled by the receive thread alone, without the lock, and handed over whole.
    Batch staged_;
    std::string text_;  // the receive thread's scratch for a coordinate record's text
    std::vector<Batch> queue_;
    std::size_t queuedFootprint_ = 0;
    bool writing_ = false;
    bool stopping_ = false;
    bool drainRequested_ = false;  // the receive thread waits for the queue to empty
    std::exception_ptr writeError_;
    std::unique_ptr<McapRecording> recording_;
    std::thread writer_;
};

}  // namespace wenlox::tools::formats

#endif
