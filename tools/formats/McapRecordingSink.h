// wenlox-recv's --record FILE.mcap: each connection to its own recording in the container
// format, named as the .rec recordings are (run.mcap, run-2.mcap, ...).
//
// The messages are cut from the bytes as they arrived, so /wenlox/raw holds them exactly.
// A thread of the sink's own closes the open chunk once it is a second old, so that a
// receiver killed while the stream pauses still leaves every record up to the pause.
#ifndef WENLOX_TOOLS_FORMATS_MCAPRECORDINGSINK_H
#define WENLOX_TOOLS_FORMATS_MCAPRECORDINGSINK_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "McapRecording.h"
#include "MessageFramer.h"
#include "tools/common/RecordSink.h"

namespace wenlox::tools::formats {

class McapRecordingSink : public RecordSink {
public:
    // Opens the first file at once, so that a path that cannot be written fails before any
    // connection. Throws ToolError.
    McapRecordingSink(std::string basePath, RecordingOptions options, std::ostream& status);
    ~McapRecordingSink() override;

    void connectionStarted(int connectionNumber) override;
    void bytesReceived(const unsigned char* bytes, int32_t count) override;
    void record(const SimData&) override {}
    void connectionEnded(const ConnectionSummary& summary) override;

private:
    void open(const std::string& path);
    void close();
    void flushWhileOpen();

    std::string basePath_;
    RecordingOptions options_;
    std::ostream& status_;
    std::string currentPath_;
    bool firstFileUnused_ = false;

    std::mutex mutex_;  // the recording, between the receive thread and the flusher
    std::unique_ptr<McapRecording> recording_;
    MessageFramer framer_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread flusher_;
};

}  // namespace wenlox::tools::formats

#endif
