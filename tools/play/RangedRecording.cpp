#include "RangedRecording.h"

#include <algorithm>

namespace wenlox::tools {

namespace {

// Passes on the records in the range and counts the coordinate records among them.
class KeptRecords : public RecordSink {
public:
    KeptRecords(RecordSink& sinks, const TimeRange& range) : sinks_(sinks), range_(range) {}

    void connectionStarted(int connectionNumber) override {
        sinks_.connectionStarted(connectionNumber);
    }

    void record(const SimData& record, const MessageBytes& message) override {
        if (!range_.keeps(record.getType(), record.time)) return;
        if (record.getType() == kCoordinateType) {
            ++coordinates_;
            first_ = std::min(first_.value_or(record.time), record.time);
            last_ = std::max(last_.value_or(record.time), record.time);
        }
        sinks_.record(record, message);
    }

    void connectionEnded(const ConnectionSummary& summary) override {
        sinks_.connectionEnded(kept(summary));
    }
    void flush() override { sinks_.flush(); }

    // What was read, as far as it was kept.
    ConnectionSummary kept(ConnectionSummary summary) const {
        summary.coordinateRecords = coordinates_;
        summary.firstTimeMs = first_;
        summary.lastTimeMs = last_;
        return summary;
    }

private:
    RecordSink& sinks_;
    const TimeRange& range_;
    int64_t coordinates_ = 0;
    std::optional<int32_t> first_, last_;
};

class RangedRecording : public RecordingInput {
public:
    RangedRecording(std::unique_ptr<RecordingInput> recording, const TimeRangeOptions& range)
        : recording_(std::move(recording)), range_(range) {}

    bool stopped() const override { return recording_->stopped(); }
    ConnectionSummary receive(RecordSink& sinks) override {
        KeptRecords kept(sinks, range_);
        return kept.kept(recording_->receive(kept));
    }
    std::string truncation() const override { return recording_->truncation(); }

private:
    std::unique_ptr<RecordingInput> recording_;
    TimeRange range_;
};

}  // namespace

RecordingOpener rangedOpener(RecordingOpener open, const TimeRangeOptions& range) {
    if (!range.fromSeconds && !range.toSeconds) return open;
    return
        [open = std::move(open), range](const std::string& path, const StopRequest& stopRequested) {
            return std::unique_ptr<RecordingInput>(
                std::make_unique<RangedRecording>(open(path, stopRequested), range));
        };
}

}  // namespace wenlox::tools
