#include "RawReplay.h"

#include <cerrno>
#include <fstream>

#include "Channels.h"
#include "McapReader.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools::formats {

bool RawMessages::next(std::string_view& message) {
    const std::string_view rawTopic = channel(Topic::raw).name;
    while (reader_.next(message_)) {
        const McapChannel* found = reader_.channel(message_.channelId);
        if (!found || found->topic != rawTopic || found->messageEncoding != kRawEncoding) continue;
        message = std::string_view(message_.data.data(), message_.data.size());
        return true;
    }
    return false;
}

RawReplaySummary replayRawMessages(std::istream& in, const std::string& name,
                                   const RawMessageHandler& handler) {
    RawMessages raw(in, name);
    RawReplaySummary summary;
    std::string_view message;
    while (raw.next(message)) {
        handler(message);
        ++summary.messages;
    }
    summary.truncated = raw.truncated();
    return summary;
}

RawReplaySummary replayRawFile(const std::string& path, const RawMessageHandler& handler) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("open recording", path, lastFileErrorText());
    return replayRawMessages(in, path, handler);
}

}  // namespace wenlox::tools::formats
