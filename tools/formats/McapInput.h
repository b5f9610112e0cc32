// A recording in the container format read as the stream it recorded, for wenlox-recv's
// --input and for wenlox-play: the /wenlox/raw messages, pulled chunk by chunk as the
// reader of the stream asks for bytes, so that a recording of any length plays in little
// memory.
#ifndef WENLOX_TOOLS_FORMATS_MCAPINPUT_H
#define WENLOX_TOOLS_FORMATS_MCAPINPUT_H

#include <istream>
#include <memory>
#include <streambuf>
#include <string>

#include "RawReplay.h"
#include "tools/common/FileReceiver.h"

namespace wenlox::tools::formats {

class RawStreamBuffer : public std::streambuf {
public:
    // Throws ToolError as McapReader does, from the reads too; an istream over this buffer
    // passes them on when its exception mask holds badbit.
    RawStreamBuffer(std::istream& file, const std::string& name);

    // The recording was cut off (every whole chunk was still read).
    bool truncated() const { return raw_.truncated(); }

protected:
    int_type underflow() override;

private:
    RawMessages raw_;
};

// A .mcap recording, read as the stream it recorded through its /wenlox/raw channel. Only a
// file that tools/common/RecordingFileKind.h calls a .mcap is opened (a FIFO is left unread
// for the tools' own reader); otherwise the object is false and the caller reads the file
// as a .rec. Throws ToolError when the file cannot be opened or can be no recording.
class McapStreamFile {
public:
    explicit McapStreamFile(const std::string& path);
    explicit operator bool() const { return raw_ != nullptr; }

    // As receiveStream, reading the recording's stream. Throws ToolError for a damaged file.
    ConnectionSummary receive(RecordSink& sinks, const StopRequest& stopRequested);
    // The recording was cut off (every whole chunk was still read).
    bool truncated() const { return raw_ && raw_->truncated(); }
    // "PATH: the recording is cut off after its last whole chunk".
    std::string truncationText() const;

private:
    std::string path_;
    std::unique_ptr<std::istream> file_;
    std::unique_ptr<RawStreamBuffer> raw_;
};

struct McapInputSummary {
    ConnectionSummary summary;
    bool truncated = false;
};

// As receiveFile, for a recording in the container format. Throws ToolError.
McapInputSummary receiveMcapFile(const std::string& path, RecordSink& sinks);

}  // namespace wenlox::tools::formats

#endif
