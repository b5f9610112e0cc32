// A recording in the container format read as the stream it recorded, for wenlox-recv's
// --input and for wenlox-play: the /wenlox/raw messages, pulled chunk by chunk as the
// reader of the stream asks for bytes, so that a recording of any length plays in little
// memory.
#ifndef WENLOX_TOOLS_FORMATS_MCAPINPUT_H
#define WENLOX_TOOLS_FORMATS_MCAPINPUT_H

#include <istream>
#include <streambuf>
#include <string>

#include "McapReader.h"
#include "tools/common/FileReceiver.h"

namespace wenlox::tools::formats {

class RawStreamBuffer : public std::streambuf {
public:
    // Throws ToolError as McapReader does, from the reads too; an istream over this buffer
    // passes them on when its exception mask holds badbit.
    RawStreamBuffer(std::istream& file, const std::string& name);

    // The recording was cut off (every whole chunk was still read).
    bool truncated() const { return reader_.truncated(); }

protected:
    int_type underflow() override;

private:
    McapReader reader_;
    McapMessage message_;
};

struct McapInputSummary {
    ConnectionSummary summary;
    bool truncated = false;
};

// As receiveFile, for a recording in the container format. Throws ToolError.
McapInputSummary receiveMcapFile(const std::string& path, RecordSink& sinks);

}  // namespace wenlox::tools::formats

#endif
