// The sinks of the receive loop, called in the order they were added.
#ifndef WENLOX_TOOLS_RECV_SINKLIST_H
#define WENLOX_TOOLS_RECV_SINKLIST_H

#include <memory>
#include <vector>

#include "RecordSink.h"

class SinkList : public RecordSink {
public:
    void add(std::unique_ptr<RecordSink> sink) { sinks.push_back(std::move(sink)); }
    bool empty() const { return sinks.empty(); }

    void connectionStarted(int connectionNumber) override {
        for (auto& sink : sinks) sink->connectionStarted(connectionNumber);
    }
    void bytesReceived(const unsigned char* bytes, int32_t count) override {
        for (auto& sink : sinks) sink->bytesReceived(bytes, count);
    }
    void record(const SimData& record) override {
        for (auto& sink : sinks) sink->record(record);
    }
    void connectionEnded(const ConnectionSummary& summary) override {
        for (auto& sink : sinks) sink->connectionEnded(summary);
    }

private:
    std::vector<std::unique_ptr<RecordSink>> sinks;
};

#endif
