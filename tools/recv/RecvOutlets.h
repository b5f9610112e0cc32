// The parts of wenlox-recv that the build decides: its outlets, in the order their sinks
// see each record, and the kinds of recording --input reads. RecvOutlets.cpp is the one
// file that asks which optional parts (the view, the formats, NATS) the build has.
#ifndef WENLOX_TOOLS_RECV_RECVOUTLETS_H
#define WENLOX_TOOLS_RECV_RECVOUTLETS_H

#include <functional>
#include <optional>
#include <ostream>

#include "tools/outlets/Outlet.h"
#include "tools/outlets/RecordingInput.h"

namespace wenlox::tools {

struct RecvOptions;

struct RecvParts {
    Outlets outlets;
    RecordingOpener openRecording;
    // A command that takes the place of receiving (--list-runs): its exit status, or
    // nothing to receive as usual.
    std::function<std::optional<int>(std::ostream& out, std::ostream& status)> instead;
};

// The outlets read `options` (and add to it while the command line is parsed) for as long
// as they live.
RecvParts recvParts(RecvOptions& options);

}  // namespace wenlox::tools

#endif
