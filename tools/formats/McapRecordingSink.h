// wenlox-recv's --record FILE.mcap: each connection to its own recording in the container
// format, named as the .rec recordings are (run.mcap, run-2.mcap, ...).
//
// The messages are cut from the bytes as they arrived, so /wenlox/raw holds them exactly.
// The receive thread only queues those bytes: a thread of the sink's own encodes the
// channels and writes the file, so the receiver reads the socket as fast with a recording
// as without. That thread also closes the open chunk once it is a second old, so that a
// receiver killed while the stream pauses still leaves every record up to the pause.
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
#include "MessageFramer.h"
#include "tools/common/RecordSink.h"

namespace wenlox::tools::formats {

class McapRecordingSink : public RecordSink {
public:
    // A quarter of a second of the fastest record-by-record stream (40-byte records at
    // 1.6 M/s); the writer's batch may hold as much again.
    static constexpr std::size_t kMaxQueuedBytes = 16u << 20;

    // With `openFirstFileNow` the first file is opened at once, so that a path that cannot
    // be written fails before any connection; without it every file is opened as its
    // connection starts (one sink per connection). Throws ToolError.
    McapRecordingSink(std::string basePath, RecordingOptions options, std::ostream& status,
                      bool openFirstFileNow = true);
    ~McapRecordingSink() override;

    void connectionStarted(int connectionNumber) override;
    // Throws the ToolError of a write that failed on the writer's thread.
    void bytesReceived(const unsigned char* bytes, int32_t count) override;
    void record(const SimData&, const MessageBytes&) override {}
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
    std::vector<unsigned char> queue_;
    bool writing_ = false;
    bool stopping_ = false;
    bool drainRequested_ = false;  // the receive thread waits for the queue to empty
    std::exception_ptr writeError_;
    std::unique_ptr<McapRecording> recording_;
    MessageFramer framer_;
    std::thread writer_;
};

}  // namespace wenlox::tools::formats

#endif
