// Hands a recording to the sinks as if it arrived over one connection.
#ifndef WENLOX_TOOLS_COMMON_FILERECEIVER_H
#define WENLOX_TOOLS_COMMON_FILERECEIVER_H

#include <istream>
#include <string>

#include "ConnectionSummary.h"
#include "RecordSink.h"

namespace wenlox::tools {

// Reads `input` to its end, or up to a byte that is no record type. The whole messages
// are used even when the stream ends inside one. `name` labels the summary.
ConnectionSummary receiveStream(std::istream& input, const std::string& name, RecordSink& sinks);

// The same for a file. Throws ToolError when it cannot be opened or read.
ConnectionSummary receiveFile(const std::string& path, RecordSink& sinks);

}  // namespace wenlox::tools

#endif
