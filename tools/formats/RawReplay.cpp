#include "RawReplay.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "Channels.h"
#include "McapFormat.h"
#include "McapReader.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools::formats {

RawReplaySummary replayRawMessages(std::istream& in, const std::string& name,
                                   const RawMessageHandler& handler) {
    McapReader reader(in, name);
    RawReplaySummary summary;
    McapMessage message;
    const std::string_view rawTopic = channel(Topic::raw).name;
    while (reader.next(message)) {
        const McapChannel* channel = reader.channel(message.channelId);
        if (!channel || channel->topic != rawTopic || channel->messageEncoding != kRawEncoding)
            continue;
        handler(message.data);
        ++summary.messages;
    }
    summary.truncated = reader.truncated();
    return summary;
}

RawReplaySummary replayRawFile(const std::string& path, const RawMessageHandler& handler) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("open recording", path, lastFileErrorText());
    return replayRawMessages(in, path, handler);
}

bool looksLikeMcap(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[mcap::kMagicLength] = {};
    in.read(magic, sizeof(magic));
    return in.gcount() == static_cast<std::streamsize>(sizeof(magic)) &&
           std::memcmp(magic, mcap::kMagic, sizeof(magic)) == 0;
}

}  // namespace wenlox::tools::formats
