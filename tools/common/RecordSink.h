// A consumer of the stream's records: the text, jsonl and csv printers, the recorders, the
// view, the feed.
//
// The receive loop owns a list of sinks and calls them in order, on its own thread:
// connectionStarted, then bytesReceived and record as the stream arrives, then
// connectionEnded. A sink that throws ends the tool, so sinks report their own problems
// as exceptions only when going on would be pointless (a recording file that cannot be
// written).
#ifndef WENLOX_TOOLS_COMMON_RECORDSINK_H
#define WENLOX_TOOLS_COMMON_RECORDSINK_H

#include <cstddef>
#include <cstdint>

#include "ConnectionSummary.h"
#include "records/Records.h"

namespace wenlox::tools {

// The whole message a record was decoded from, byte for byte as it arrived. The transport
// and the file reader both cut the stream at message starts, so every record comes with
// its bytes and no sink frames or decodes the stream again.
struct MessageBytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

class RecordSink {
public:
    virtual ~RecordSink() = default;

    // Connections are numbered from 1 for the life of the tool.
    virtual void connectionStarted(int connectionNumber) { (void)connectionNumber; }

    // Every chunk of the stream exactly as it arrived, before decoding touches it (the
    // .rec recording keeps even the bytes of a message that never completed).
    virtual void bytesReceived(const unsigned char* bytes, int32_t count) {
        (void)bytes;
        (void)count;
    }

    // One record and its message. Both live in the receive loop's storage: valid during
    // the call only; a sink that keeps them copies them.
    virtual void record(const SimData& record, const MessageBytes& message) = 0;

    virtual void connectionEnded(const ConnectionSummary& summary) { (void)summary; }

    // The stream pauses (the receive loop is about to wait): a sink that holds output
    // back hands it on now.
    virtual void flush() {}
};

}  // namespace wenlox::tools

#endif
