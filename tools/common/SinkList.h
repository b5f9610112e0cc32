// The sinks of the receive loop, called in the order they were added.
#ifndef WENLOX_TOOLS_COMMON_SINKLIST_H
#define WENLOX_TOOLS_COMMON_SINKLIST_H

#include <memory>
#include <vector>

#include "RecordSink.h"

namespace wenlox::tools {

class SinkList : public RecordSink {
public:
    void add(std::unique_ptr<RecordSink> sink) { sinks_.push_back(std::move(sink)); }
    bool empty() const { return sinks_.empty(); }

    void connectionStarted(int connectionNumber) override {
        for (auto& sink : sinks_) sink->connectionStarted(connectionNumber);
    }
    void bytesReceived(const unsigned char* bytes, int32_t count) override {
        for (auto& sink : sinks_) sink->bytesReceived(bytes, count);
    }
    void record(const SimData& record, const MessageBytes& message) override {
        for (auto& sink : sinks_) sink->record(record, message);
    }
    void connectionEnded(const ConnectionSummary& summary) override {
        for (auto& sink : sinks_) sink->connectionEnded(summary);
    }
    void flush() override {
        for (auto& sink : sinks_) sink->flush();
    }

private:
    std::vector<std::unique_ptr<RecordSink>> sinks_;
};

}  // namespace wenlox::tools

#endif
