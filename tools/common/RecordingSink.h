// Writes each connection's stream to a file, byte for byte as it arrived.
//
// The stream frames itself, so a recording is nothing but the bytes. Each chunk is handed
// to the operating system as soon as it arrives, so a killed receiver loses nothing it has
// received. The first connection goes to FILE as given, later ones to FILE with -2, -3, ...
// before the extension (run.rec, run-2.rec, run-3.rec).
#ifndef WENLOX_TOOLS_COMMON_RECORDINGSINK_H
#define WENLOX_TOOLS_COMMON_RECORDINGSINK_H

#include <cstdio>
#include <ostream>
#include <string>

#include "RecordSink.h"

namespace wenlox::tools {

std::string recordingPath(const std::string& basePath, int connectionNumber);

class RecordingSink : public RecordSink {
public:
    // With `openFirstFileNow` the first file is opened at once, so that a path that cannot
    // be written fails before any connection; without it every file is opened as its
    // connection starts (one sink per connection, when connections are served side by
    // side). Throws ToolError.
    RecordingSink(std::string basePath, std::ostream& status, bool openFirstFileNow = true);
    ~RecordingSink() override;

    void connectionStarted(int connectionNumber) override;
    void bytesReceived(const unsigned char* bytes, int32_t count) override;
    void record(const SimData&, const MessageBytes&) override {}
    void connectionEnded(const ConnectionSummary& summary) override;

private:
    void open(const std::string& path);
    void close();

    std::string basePath_;
    std::ostream& status_;
    std::FILE* file_ = nullptr;
    std::string currentPath_;
    bool firstFileUnused_ = false;
};

}  // namespace wenlox::tools

#endif
