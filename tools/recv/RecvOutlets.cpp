#include "RecvOutlets.h"

#include "RecvCommand.h"
#include "tools/outlets/FormatOutlet.h"
#include "tools/outlets/RecordingOutlet.h"
#ifdef WENLOX_WITH_VIEW
#include "tools/view/ViewCommand.h"
#endif
#ifdef WENLOX_WITH_FORMATS
#include "tools/formats/FormatsCommand.h"
#endif

namespace wenlox::tools {

RecvParts recvParts(RecvOptions& options) {
    RecvParts parts;
    parts.openRecording = openStreamRecording;
    ContainerRecorder container;
#ifdef WENLOX_WITH_FORMATS
    container = formats::mcapRecorder(options.formats, options.view.meshDir);
    parts.openRecording = formats::openRecording;
#endif
    // The recording first: a path that cannot be written fails before anything is printed.
    parts.outlets.push_back(
        std::make_unique<RecordingOutlet>(options.recordPath, options.inputPath, container));
    parts.outlets.push_back(std::make_unique<FormatOutlet>(options.format));
#ifdef WENLOX_WITH_VIEW
    parts.outlets.push_back(std::make_unique<view::ViewOutlet>(options.view));
#endif
#ifdef WENLOX_WITH_FORMATS
    parts.outlets.push_back(
        std::make_unique<formats::FeedOutlet>(options.formats, options.view.meshDir));
#endif
    return parts;
}

}  // namespace wenlox::tools
