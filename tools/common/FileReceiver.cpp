#include "FileReceiver.h"

#include <cerrno>
#include <fstream>
#include <vector>

#include "RecordingFileKind.h"
#include "StreamDecoder.h"
#include "SummaryCounter.h"
#include "ToolError.h"

namespace wenlox::tools {

ConnectionSummary receiveStream(std::istream& input, const std::string& name, RecordSink& sinks) {
    const int connectionNumber = 1;
    SummaryCounter counter(connectionNumber);
    StreamDecoder decoder;
    std::vector<char> chunk(64 * 1024);
    sinks.connectionStarted(connectionNumber);
    auto handle = [&](SimData& record) {
        counter.count(record);
        sinks.record(record);
    };
    while (input) {
        input.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        std::streamsize count = input.gcount();
        if (count <= 0) break;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
        counter.addBytes(count);
        sinks.bytesReceived(bytes, static_cast<int32_t>(count));
        decoder.feed(bytes, static_cast<std::size_t>(count), handle);
    }
    if (input.bad()) throw ToolError("read recording", name, lastFileErrorText());

    ConnectionSummary& summary = counter.current();
    summary.inputFile = name;
    summary.end = decoder.desynchronised()  ? StreamEnd::desynchronised
                  : decoder.bytesHeld() > 0 ? StreamEnd::truncated
                                            : StreamEnd::endOfInput;
    summary.stopOffset = decoder.offset();
    summary.bytesHeld = decoder.bytesHeld();
    summary.firstHeldByte = decoder.firstHeldByte();
    sinks.connectionEnded(summary);
    return summary;
}

ConnectionSummary receiveFile(const std::string& path, RecordSink& sinks) {
    requireRecordingFileKind(path);
    errno = 0;
    std::ifstream input(path, std::ios::binary);
    if (!input) throw ToolError("open recording", path, lastFileErrorText());
    return receiveStream(input, path, sinks);
}

}  // namespace wenlox::tools
