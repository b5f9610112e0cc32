#include "McapInput.h"

#include <cerrno>
#include <fstream>

#include "Channels.h"
#include "tools/common/RecordingFileKind.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools::formats {

RawStreamBuffer::RawStreamBuffer(std::istream& file, const std::string& name) : raw_(file, name) {}

RawStreamBuffer::int_type RawStreamBuffer::underflow() {
    std::string_view message;
    while (raw_.next(message)) {
        if (message.empty()) continue;
        // The reader keeps the message until the next call; the stream only reads it.
        char* begin = const_cast<char*>(message.data());
        setg(begin, begin, begin + message.size());
        return traits_type::to_int_type(*begin);
    }
    return traits_type::eof();
}

McapStreamFile::McapStreamFile(const std::string& path) : path_(path) {
    if (recordingFileKindOf(path).kind != RecordingKind::mcap) return;
    errno = 0;
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file) throw ToolError("open recording", path, lastFileErrorText());
    file_ = std::move(file);
    raw_ = std::make_unique<RawStreamBuffer>(*file_, path);
}

ConnectionSummary McapStreamFile::receive(RecordSink& sinks, const StopRequest& stopRequested) {
    std::istream stream(raw_.get());
    // The reader's own errors say more than a failed read would.
    stream.exceptions(std::ios::badbit);
    return receiveStream(stream, path_, sinks, stopRequested);
}

std::string McapStreamFile::truncationText() const {
    return path_ + ": the recording is cut off after its last whole chunk";
}

McapInputSummary receiveMcapFile(const std::string& path, RecordSink& sinks) {
    McapStreamFile file(path);
    if (!file) throw ToolError("read recording", path, "it is no .mcap recording");
    McapInputSummary result;
    result.summary = file.receive(sinks, [] { return false; });
    result.truncated = file.truncated();
    return result;
}

}  // namespace wenlox::tools::formats
