// A recording read through a time range (--from, --to): its sinks get the records kept,
// and its summary counts those, so that what is played, and said to be played, is a whole,
// shorter run. The stream's chunks as they were read are not handed on, since they hold the
// records left out; no sink of wenlox-play needs them.
#ifndef WENLOX_TOOLS_PLAY_RANGEDRECORDING_H
#define WENLOX_TOOLS_PLAY_RANGEDRECORDING_H

#include "tools/common/TimeRange.h"
#include "tools/outlets/RecordingInput.h"

namespace wenlox::tools {

// Opens recordings as `open` does, read through `range`; `open` itself where the range
// leaves every record in.
RecordingOpener rangedOpener(RecordingOpener open, const TimeRangeOptions& range);

}  // namespace wenlox::tools

#endif
