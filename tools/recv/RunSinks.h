// The sinks of one run of wenlox-recv: one from each outlet and the summary, over streams
// of its own that reach the tool's shared output in whole lines.
#ifndef WENLOX_TOOLS_RECV_RUNSINKS_H
#define WENLOX_TOOLS_RECV_RUNSINKS_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SharedOutput.h"
#include "tools/common/SinkList.h"

namespace wenlox::tools {

// A sink list that owns the streams its sinks write to, which outlive the sinks.
class RunSinks : public RecordSink {
public:
    std::ostream& addStream(std::unique_ptr<std::ostream> stream);
    void add(std::unique_ptr<RecordSink> sink) { sinks_.add(std::move(sink)); }

    void connectionStarted(int connectionNumber) override {
        sinks_.connectionStarted(connectionNumber);
    }
    void bytesReceived(const unsigned char* bytes, int32_t count) override {
        sinks_.bytesReceived(bytes, count);
    }
    void record(const SimData& record, const MessageBytes& message) override {
        sinks_.record(record, message);
    }
    // The run's records show before its summary.
    void connectionEnded(const ConnectionSummary& summary) override {
        flush();
        sinks_.connectionEnded(summary);
        flush();
    }
    void flush() override;

private:
    std::vector<std::unique_ptr<std::ostream>> streams_;  // destroyed after sinks_
    SinkList sinks_;
};

}  // namespace wenlox::tools

#endif
