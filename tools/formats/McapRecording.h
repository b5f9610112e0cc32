// A recording in the container format, written as records arrive: every channel of the run
// (RunMessages) plus /wenlox/raw, which carries each message exactly as it arrived, so that
// a recording converts back to the original stream byte for byte.
#ifndef WENLOX_TOOLS_FORMATS_MCAPRECORDING_H
#define WENLOX_TOOLS_FORMATS_MCAPRECORDING_H

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Channels.h"
#include "McapWriter.h"
#include "RunMessages.h"
#include "tools/common/RecordSink.h"

namespace wenlox::tools::formats {

struct RecordingOptions {
    MessageOptions messages;
    McapWriterOptions writer;
};

class McapRecording {
public:
    // Creates the file and writes its schemas and channels. Throws ToolError when it
    // cannot be written, std::runtime_error when the mesh folder does not exist.
    McapRecording(const std::string& path, const RecordingOptions& options = {});
    // As above, into a stream (`name` names it in errors).
    McapRecording(std::ostream& out, const std::string& name, const RecordingOptions& options = {});
    ~McapRecording();

    // Forgets the run so far (a new connection): its scene entities are deleted.
    void startRun();
    // One whole message of the stream, `length` bytes as its type gives them.
    void message(const unsigned char* bytes, std::size_t length);
    // As above, for a record already decoded from its message: nothing is decoded again.
    void message(const SimData& record, const MessageBytes& bytes);
    // As above, for a coordinate record whose /wenlox/coordinates text (RecordJson.h) the
    // caller made already.
    void message(const SimData& record, const MessageBytes& bytes,
                 std::string_view coordinatesText);
    // For a caller waiting for input: writes the /tf message of the time stamp still open,
    // and the open chunk once it is old enough.
    void flushIfDue();
    void close();

    uint64_t messagesRecorded() const { return messages_; }

private:
    void writeChannels();
    void writeOpenTimeStamp();
    void write(const TopicMessage& message);
    void writeRecord(const SimData& record, const MessageBytes& bytes,
                     const std::string_view* coordinatesText);

    std::string name_;
    std::unique_ptr<std::ofstream> file_;
    std::unique_ptr<McapWriter> writer_;
    RunMessages run_;
    std::array<uint16_t, kTopicCount> channelIds_{};
    std::vector<TopicMessage> scratch_;
    uint64_t messages_ = 0;
};

}  // namespace wenlox::tools::formats

#endif
