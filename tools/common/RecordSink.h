// A consumer of decoded records: the text, jsonl and csv printers, the recorder, the view.
//
// The receive loop owns a list of sinks and calls them in order, on its own thread:
// connectionStarted, then bytesReceived and record as the stream arrives, then
// connectionEnded. A sink that throws ends the tool, so sinks report their own problems
// as exceptions only when going on would be pointless (a recording file that cannot be
// written).
#ifndef WENLOX_TOOLS_COMMON_RECORDSINK_H
#define WENLOX_TOOLS_COMMON_RECORDSINK_H

#include <cstdint>

#include "ConnectionSummary.h"
#include "records/Records.h"

namespace wenlox::tools {

class RecordSink {
public:
    virtual ~RecordSink() = default;

    // Connections are numbered from 1 for the life of the tool.
    virtual void connectionStarted(int connectionNumber) { (void)connectionNumber; }

    // Every chunk of the stream exactly as it arrived, before decoding touches it.
    virtual void bytesReceived(const unsigned char* bytes, int32_t count) {
        (void)bytes;
        (void)count;
    }

    // One decoded record. It lives in the transport's storage: valid during the call only.
    virtual void record(const SimData& record) = 0;

    virtual void connectionEnded(const ConnectionSummary& summary) { (void)summary; }

    // The stream pauses (the receive loop is about to wait): a sink that holds output
    // back hands it on now.
    virtual void flush() {}
};

}  // namespace wenlox::tools

#endif
