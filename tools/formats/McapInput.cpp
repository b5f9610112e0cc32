#include "McapInput.h"

#include <cerrno>
#include <fstream>

#include "Channels.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools::formats {

RawStreamBuffer::RawStreamBuffer(std::istream& file, const std::string& name)
    : reader_(file, name) {}

RawStreamBuffer::int_type RawStreamBuffer::underflow() {
    const std::string_view rawTopic = channel(Topic::raw).name;
    while (reader_.next(message_)) {
        const McapChannel* found = reader_.channel(message_.channelId);
        if (!found || found->topic != rawTopic || found->messageEncoding != kRawEncoding ||
            message_.data.empty())
            continue;
        char* begin = message_.data.data();
        setg(begin, begin, begin + message_.data.size());
        return traits_type::to_int_type(*begin);
    }
    return traits_type::eof();
}

McapInputSummary receiveMcapFile(const std::string& path, RecordSink& sinks) {
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ToolError("open recording", path, lastFileErrorText());
    RawStreamBuffer raw(file, path);
    std::istream stream(&raw);
    // The reader's own errors say more than a failed read would.
    stream.exceptions(std::ios::badbit);
    McapInputSummary result;
    result.summary = receiveStream(stream, path, sinks);
    result.truncated = raw.truncated();
    return result;
}

}  // namespace wenlox::tools::formats
