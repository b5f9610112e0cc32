// Hands a recording to the sinks as if it arrived over one connection.
#ifndef WENLOX_TOOLS_COMMON_FILERECEIVER_H
#define WENLOX_TOOLS_COMMON_FILERECEIVER_H

#include <functional>
#include <istream>
#include <string>

#include "ConnectionSummary.h"
#include "RecordSink.h"

namespace wenlox::tools {

using StopRequest = std::function<bool()>;

// Reads `input` to its end, up to a byte that is no record type (nothing after it is
// read), or until `stopRequested` says so between two chunks. The whole messages are
// used even when the stream ends inside one. `name` labels the summary.
ConnectionSummary receiveStream(
    std::istream& input, const std::string& name, RecordSink& sinks,
    const StopRequest& stopRequested = [] { return false; });

// The source of a stream's chunks: the count of bytes put in `chunk` (at most `size`),
// 0 at the end, or kChunksStopped on a stop request.
const long kChunksStopped = -1;
using ChunkReader = std::function<long(char* chunk, std::size_t size)>;

// Hands the chunks to the sinks as receiveStream does; `name` labels the summary.
ConnectionSummary receiveChunks(const ChunkReader& readChunk, const std::string& name,
                                RecordSink& sinks, const StopRequest& stopRequested);

// A recording opened for reading: a file, a FIFO or a device. A stop request ends a wait
// in opening it (a FIFO with no writer) or in reading it.
class RecordingFile {
public:
    // Throws ToolError when `path` cannot be opened. stopped() when a stop request came
    // while waiting.
    RecordingFile(const std::string& path, const StopRequest& stopRequested);
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    bool stopped() const { return descriptor_ < 0; }

    // Reads it as receiveStream reads a stream; throws ToolError when it cannot be read.
    // Once stopped(), the summary is that of an interrupted, empty stream.
    ConnectionSummary receive(RecordSink& sinks);

private:
    std::string path_;
    StopRequest stopRequested_;
    int descriptor_ = -1;
};

// Opens and receives a file in one. Throws ToolError.
ConnectionSummary receiveFile(
    const std::string& path, RecordSink& sinks,
    const StopRequest& stopRequested = [] { return false; });

}  // namespace wenlox::tools

#endif
