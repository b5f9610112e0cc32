#include "FileReceiver.h"

#include <cerrno>
#include <vector>

#include "RecordingFileKind.h"
#include "StreamDecoder.h"
#include "SummaryCounter.h"
#include "ToolError.h"
#include "tools/common/platform/FileDescriptors.h"
#include "tools/common/platform/InputFile.h"

namespace wenlox::tools {

namespace {

const std::size_t kChunkBytes = 64 * 1024;

const long kStopped = kChunksStopped;

}  // namespace

ConnectionSummary receiveChunks(const ChunkReader& readChunk, const std::string& name,
                                RecordSink& sinks, const StopRequest& stopRequested) {
    const int connectionNumber = 1;
    SummaryCounter counter(connectionNumber);
    StreamDecoder decoder;
    std::vector<char> chunk(kChunkBytes);
    sinks.connectionStarted(connectionNumber);
    auto handle = [&](SimData& record, const MessageBytes& message) {
        counter.count(record);
        sinks.record(record, message);
    };
    bool stopped = false;
    while (!decoder.desynchronised()) {
        if (stopRequested()) {
            stopped = true;
            break;
        }
        long count = readChunk(chunk.data(), chunk.size());
        if (count == kStopped) {
            stopped = true;
            break;
        }
        if (count == 0) break;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
        counter.addBytes(count);
        sinks.bytesReceived(bytes, static_cast<int32_t>(count));
        decoder.feed(bytes, static_cast<std::size_t>(count), handle);
    }

    ConnectionSummary& summary = counter.current();
    summary.inputFile = name;
    summary.end = decoder.desynchronised()  ? StreamEnd::desynchronised
                  : stopped                 ? StreamEnd::interrupted
                  : decoder.bytesHeld() > 0 ? StreamEnd::truncated
                                            : StreamEnd::endOfInput;
    summary.stopOffset = decoder.offset();
    summary.bytesHeld = decoder.bytesHeld();
    summary.firstHeldByte = decoder.firstHeldByte();
    sinks.connectionEnded(summary);
    return summary;
}

ConnectionSummary receiveStream(std::istream& input, const std::string& name, RecordSink& sinks,
                                const StopRequest& stopRequested) {
    auto readChunk = [&input, &name](char* chunk, std::size_t size) -> long {
        if (!input) return 0;
        input.read(chunk, static_cast<std::streamsize>(size));
        if (input.bad()) throw ToolError("read recording", name, lastFileErrorText());
        return static_cast<long>(input.gcount());
    };
    return receiveChunks(readChunk, name, sinks, stopRequested);
}

RecordingFile::RecordingFile(const std::string& path, const StopRequest& stopRequested)
    : path_(path), stopRequested_(stopRequested) {
    requireRecordingFileKind(path);
    do {
        errno = 0;
        descriptor_ = platform::openForReading(path.c_str());
    } while (descriptor_ < 0 && platform::interruptedBySignal() && !stopRequested_());
    if (descriptor_ < 0 && !platform::interruptedBySignal())
        throw ToolError("open recording", path, lastFileErrorText());
}

RecordingFile::~RecordingFile() {
    if (descriptor_ >= 0) platform::closeDescriptor(descriptor_);
}

ConnectionSummary RecordingFile::receive(RecordSink& sinks) {
    auto readChunk = [this](char* chunk, std::size_t size) -> long {
        if (descriptor_ < 0) return kStopped;
        for (;;) {
            errno = 0;
            long count = platform::readSome(descriptor_, chunk, size);
            if (count >= 0) return count;
            if (!platform::interruptedBySignal())
                throw ToolError("read recording", path_, lastFileErrorText());
            if (stopRequested_()) return kStopped;
        }
    };
    return receiveChunks(readChunk, path_, sinks, stopRequested_);
}

ConnectionSummary receiveFile(const std::string& path, RecordSink& sinks,
                              const StopRequest& stopRequested) {
    RecordingFile file(path, stopRequested);
    return file.receive(sinks);
}

}  // namespace wenlox::tools
