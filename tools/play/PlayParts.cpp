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
    parts.playIntoView = tools::playIntoView;
#endif
    return parts;
}

}  // namespace wenlox::tools
