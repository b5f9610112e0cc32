// Serves one accepted connection to its end, on a thread of its own.
//
// A connection becomes a run, numbered, with sinks of its own, when its first byte
// arrives: a client that leaves without sending anything (a port scan, a probe) is no
// simulation and leaves no summary or recording behind. One that sends no complete
// record within the first-record timeout is closed and reported, so that it cannot hold
// a slot for ever; once a record has come, no timeout applies.
#ifndef WENLOX_TOOLS_RECV_CONNECTIONRECEIVER_H
#define WENLOX_TOOLS_RECV_CONNECTIONRECEIVER_H

#include <functional>
#include <memory>
#include <string>

#include "SharedOutput.h"
#include "tools/common/ConnectionSummary.h"
#include "tools/common/RecordSink.h"

class SimProtocol;

namespace wenlox::tools {

// Makes the sinks of one run; called on the run's own thread.
using SinkMaker = std::function<std::unique_ptr<RecordSink>(int connectionNumber)>;

struct ConnectionContext {
    SharedOutput* output = nullptr;
    SinkMaker makeSinks;
    std::function<bool()> stopping;    // Ctrl-C, or --once has its run
    std::function<int()> nextNumber;   // the number of the next run
    std::function<void()> beforeWait;  // e.g. flushing standard output while idle
    int waitMs = 250;
    int firstRecordTimeoutMs = 10000;
    bool announce = true;
};

enum class ConnectionKind {
    run,          // it sent at least one byte: it has a number, a summary and its sinks
    leftEmpty,    // it closed (or was reset) without a single byte
    silent,       // nothing within the first-record timeout, closed by the receiver
    stoppedEmpty  // the receiver stopped before it sent anything
};

struct ConnectionOutcome {
    ConnectionKind kind = ConnectionKind::leftEmpty;
    ConnectionSummary summary;  // for a run
};

// Reads `protocol`'s connection from `peer` ("127.0.0.1:51234") to its end and closes it.
ConnectionOutcome receiveConnection(SimProtocol& protocol, const std::string& peer,
                                    const ConnectionContext& context);

}  // namespace wenlox::tools

#endif
