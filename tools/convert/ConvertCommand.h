// wenlox-convert: a recording from one file format to the other. A .rec file holds the
// stream's bytes as they arrived; a .mcap file holds the channels of the ecosystem's
// viewers and, on /wenlox/raw, those same bytes.
#ifndef WENLOX_TOOLS_CONVERT_CONVERTCOMMAND_H
#define WENLOX_TOOLS_CONVERT_CONVERTCOMMAND_H

#include <optional>
#include <ostream>
#include <string>

#include "RecordingStreams.h"
#include "tools/common/TimeRange.h"
#include "tools/formats/McapRecording.h"

namespace wenlox::tools {

struct ConvertOptions {
    std::string inputPath;
    std::string outputPath;  // empty with `summary`
    formats::RecordingOptions recording;
    // Prints what IN holds instead of converting it.
    bool summary = false;
    // The coordinate records kept; the simulation and object records are always kept, so
    // that what is written is a whole run.
    TimeRangeOptions range;
    // A progress line on `err` for a conversion of more than a second (a terminal's).
    bool progress = false;
};

// Parses the command line. On --help, or on a bad command line, returns the exit status
// after printing the help or the error (0 or 1); otherwise fills `options`.
std::optional<int> parseConvertCommandLine(int argc, char** argv, ConvertOptions& options,
                                           std::ostream& out, std::ostream& err);

constexpr int kConvertInterrupted = 130;

// Converts (or, with `summary`, prints what IN holds on `out`): IN is read as what it holds (a
// .mcap file by its magic, else a .rec stream), OUT written as its extension says (.mcap or .rec).
// A line on `out` says what was converted. Returns 0; 1 when a file cannot be used or IN is no
// recording; 2 when the input is damaged (what was whole in it is still converted);
// kConvertInterrupted when `stop` asked for it. Only 0 and 2 leave an OUT.
int runConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err,
               const StopRequest& stop = {});

}  // namespace wenlox::tools

#endif
