#include "PlayParts.h"

#ifdef WENLOX_WITH_VIEW
#include "ViewReplay.h"
#include "tools/view/ViewCommand.h"
#endif
#ifdef WENLOX_WITH_FORMATS
#include "tools/formats/FormatsCommand.h"
#endif

namespace wenlox::tools {

PlayParts playParts() {
    PlayParts parts;
    parts.openRecording = openStreamRecording;
#ifdef WENLOX_WITH_FORMATS
    parts.openRecording = formats::openRecording;
#endif
#ifdef WENLOX_WITH_VIEW
    parts.addViewOptions = view::addViewOptions;
    RecordingOpener opener = parts.openRecording;
    parts.playIntoView = [opener](const std::string& path, const view::ViewCommandOptions& options,
                                  std::ostream& out, const std::function<bool()>& stopRequested) {
        return tools::playIntoView(path, options, out, stopRequested, opener);
    };
#endif
    return parts;
}

}  // namespace wenlox::tools
