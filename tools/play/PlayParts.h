// The parts of wenlox-play that the build decides: the kinds of recording it reads, and
// playing into the live view. PlayParts.cpp is the one file that asks which optional parts
// (the view, the formats) the build has.
#ifndef WENLOX_TOOLS_PLAY_PLAYPARTS_H
#define WENLOX_TOOLS_PLAY_PLAYPARTS_H

#include <functional>
#include <ostream>
#include <string>

#include "tools/common/TimeRange.h"
#include "tools/outlets/RecordingInput.h"
#include "tools/view/ViewCommandOptions.h"

namespace CLI {
class App;
}

namespace wenlox::tools {

// Plays `path`, opened with `open` (through `range`, which paces it), into the view.
using ViewPlayer =
    std::function<int(const std::string& path, const view::ViewCommandOptions& options,
                      std::ostream& out, const std::function<bool()>& stopRequested,
                      const RecordingOpener& open, const TimeRange& range)>;

struct PlayParts {
    RecordingOpener openRecording;
    // Adds --view and its options; empty where the build has no view.
    std::function<void(CLI::App& app, view::ViewCommandOptions& options)> addViewOptions;
    ViewPlayer playIntoView;  // empty where the build has no view
};

PlayParts playParts();

}  // namespace wenlox::tools

#endif
