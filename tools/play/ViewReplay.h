// wenlox-play --view: a recording played into a live view of its own, paced by the records'
// times (`options.pace`, else as simulated), then served until stopped. Its pages may pause,
// resume and seek the replay (tools/view/ViewControl.h); a seek backwards plays the
// recording again from its start, at once up to the moment sought. A recording that is no
// regular file (a FIFO) plays once, without controls. Any kind of recording the tool reads
// plays, through `open`.
#ifndef WENLOX_TOOLS_PLAY_VIEWREPLAY_H
#define WENLOX_TOOLS_PLAY_VIEWREPLAY_H

#include <functional>
#include <ostream>
#include <string>

#include "tools/common/TimeRange.h"
#include "tools/outlets/RecordingInput.h"
#include "tools/view/ViewCommandOptions.h"

namespace wenlox::tools {

// `open` reads the recording through `range`; the poses it keeps from before the range
// are paced, and shown on the pages' timeline, at the range's start. Returns 0, or 2 when
// the recording is damaged; throws ToolError.
int playIntoView(const std::string& path, const view::ViewCommandOptions& options,
                 std::ostream& out, const std::function<bool()>& stopRequested,
                 const RecordingOpener& open, const TimeRange& range = TimeRange());

}  // namespace wenlox::tools

#endif
