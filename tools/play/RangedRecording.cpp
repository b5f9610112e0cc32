#include "RangedRecording.h"

#include <algorithm>

namespace wenlox::tools {

namespace {

// Passes on the records the range keeps and counts the coordinate records among them.
class KeptRecords : public RecordSink {
public:
    KeptRecords(RecordSink& sinks, const TimeRangeOptions& range)
        : sinks_(sinks),
          cut_(range),
          passHeld_([this](const unsigned char* message, std::size_t length) {
              RecordStorage storage;
              // A held message is a whole coordinate message, which always decodes.
              if (SimData* held = SimData::deserialize(message, &storage))
                  pass(*held, MessageBytes{message, length});
          }) {}

    void connectionStarted(int connectionNumber) override {
        sinks_.connectionStarted(connectionNumber);
    }

    void record(const SimData& record, const MessageBytes& message) override {
        if (cut_.admits(message.data, passHeld_)) pass(record, message);
    }

    void connectionEnded(const ConnectionSummary& summary) override {
        cut_.end(passHeld_);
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
    void pass(const SimData& record, const MessageBytes& message) {
        if (record.getType() == kCoordinateType) {
            ++coordinates_;
            first_ = std::min(first_.value_or(record.time), record.time);
            last_ = std::max(last_.value_or(record.time), record.time);
        }
        sinks_.record(record, message);
    }

    RecordSink& sinks_;
    TimeRangeCut cut_;
    TimeRangeCut::Emit passHeld_;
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
    TimeRangeOptions range_;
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
