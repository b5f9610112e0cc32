// wenlox-convert: a recording from one file format to the other. A .rec file holds the
// stream's bytes as they arrived; a .mcap file holds the channels of the ecosystem's
// viewers and, on /wenlox/raw, those same bytes.
#ifndef WENLOX_TOOLS_CONVERT_CONVERTCOMMAND_H
#define WENLOX_TOOLS_CONVERT_CONVERTCOMMAND_H

#include <optional>
#include <ostream>
#include <string>

#include "tools/formats/McapRecording.h"

namespace wenlox::tools {

struct ConvertOptions {
    std::string inputPath;
    std::string outputPath;
    formats::RecordingOptions recording;
};

// Parses the command line. On --help, or on a bad command line, returns the exit status
// after printing the help or the error (0 or 1); otherwise fills `options`.
std::optional<int> parseConvertCommandLine(int argc, char** argv, ConvertOptions& options,
                                           std::ostream& out, std::ostream& err);

// Converts; the direction follows the output's extension (.mcap or .rec). A line on `out`
// says what was converted. Returns 0; 1 when a file cannot be used; 2 when the input is
// damaged (what was whole in it is still converted).
int runConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err);

}  // namespace wenlox::tools

#endif
