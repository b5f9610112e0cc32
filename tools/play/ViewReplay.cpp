#include "ViewReplay.h"

#include <filesystem>
#include <memory>

#include "tools/outlets/FeedEvents.h"
#include "tools/view/ReplayPacing.h"
#include "tools/view/ViewCommand.h"
#include "tools/view/ViewControl.h"

namespace wenlox::tools {

using view::LiveView;
using view::ReplayPacing;
using view::ViewControl;
using view::ViewSink;

namespace {

// Thrown out of the receive loop when a seek asks for the recording's start.
struct ReplayRewound {};

// Hands a recording to the view, paced so that pages can pause and seek it.
class ReplaySink : public RecordSink {
public:
    ReplaySink(LiveView& view, ReplayPacing& pacing, const TimeRange& range)
        : view_(view), pacing_(pacing), range_(range) {}

    void connectionStarted(int connectionNumber) override {
        inTime_ = {};
        view_.connectionStarted(connectionNumber);
    }

    void record(const SimData& received, const MessageBytes&) override {
        const SimData& record = view::shownInRange(received, range_, shown_);
        if (!stopped_ && record.getType() == kCoordinateType) {
            ReplayPacing::Due due = pacing_.waitUntilDue(record.time);
            if (due == ReplayPacing::Due::rewind) throw ReplayRewound();
            // Once a stop is requested, the rest goes at once.
            stopped_ = due == ReplayPacing::Due::stop;
        }
        if (!stopped_) inTime_.note(record);
        view_.record(record);
    }

    void connectionEnded(const ConnectionSummary&) override { view_.connectionEnded(); }
    const view::PlayedInTime& inTime() const { return inTime_; }

private:
    LiveView& view_;
    ReplayPacing& pacing_;
    const TimeRange& range_;
    bool stopped_ = false;
    view::PlayedInTime inTime_;
    CoordinateData shown_;
};

// The first and last coordinate times of a recording, for the pages' seek.
class ExtentSink : public RecordSink {
public:
    explicit ExtentSink(const TimeRange& range) : range_(range) {}

    void record(const SimData& record, const MessageBytes&) override {
        if (record.getType() != kCoordinateType) return;
        const int32_t time = range_.pacedTimeMs(record.time);
        if (!seen_ || time < extent_.start) extent_.start = time;
        if (!seen_ || time > extent_.end) extent_.end = time;
        seen_ = true;
    }
    SourceState extent() const { return extent_; }

private:
    const TimeRange& range_;
    SourceState extent_;
    bool seen_ = false;
};

void obey(ReplayPacing& pacing, const ViewControl& control) {
    switch (control.action) {
    case ViewControl::Action::pause:
        return pacing.pause();
    case ViewControl::Action::play:
        return pacing.play();
    case ViewControl::Action::seek:
        return pacing.seek(control.time);
    }
}

// What the replay got to: the whole recording, or as far as its pace had got when Ctrl-C
// came (the rest then went to the view at once).
void tellPlayed(const ConnectionSummary& summary, const view::PlayedInTime& inTime,
                const std::string& path, std::ostream& out) {
    if (summary.end == StreamEnd::interrupted)
        out << "interrupted at t = " << inTime.reachedMs / 1000.0 << " s: " << inTime.records
            << " of " << summary.records() << " records from " << path
            << " were played into the view in time" << std::endl;
    else
        out << "played " << summary.records() << " records from " << path
            << " into the view; Ctrl-C ends" << std::endl;
}

// A FIFO or a device reads only once: it plays through, without the pages' controls.
int playOnce(const std::string& path, const view::ViewCommandOptions& options, std::ostream& out,
             const std::function<bool()>& stopRequested, const RecordingOpener& open,
             const TimeRange& range) {
    std::unique_ptr<LiveView> view = view::startView(options, true, out);
    ViewSink sink(*view, options.pace.value_or(1.0), stopRequested, range);
    ConnectionSummary summary = open(path, stopRequested)->receive(sink);
    tellPlayed(summary, sink.inTime(), path, out);
    view::serveUntilStopped(stopRequested);
    return summary.damaged() ? 2 : 0;
}

}  // namespace

int playIntoView(const std::string& path, const view::ViewCommandOptions& options,
                 std::ostream& out, const std::function<bool()>& stopRequested,
                 const RecordingOpener& open, const TimeRange& range) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored))
        return playOnce(path, options, out, stopRequested, open, range);
    ExtentSink measured(range);
    open(path, stopRequested)->receive(measured);
    SourceState source = measured.extent();
    // Declared before the view, whose server thread calls into it until the view is gone.
    ReplayPacing pacing(options.pace.value_or(1.0), stopRequested);
    std::unique_ptr<LiveView> view = view::startView(options, true, out);
    pacing.onChange([&](bool paused, uint64_t rewinds) {
        source.paused = paused;
        source.rewinds = rewinds;
        view->sourceState(source);
    });
    view->sourceState(source);
    view->setControlHandler([&pacing](const ViewControl& control) { obey(pacing, control); });
    ReplaySink sink(*view, pacing, range);
    ConnectionSummary summary;
    bool told = false;
    for (;;) {
        try {
            summary = open(path, stopRequested)->receive(sink);
        } catch (const ReplayRewound&) {
            view->connectionEnded();
            pacing.startedOver();
            continue;
        }
        if (!told) tellPlayed(summary, sink.inTime(), path, out);
        told = true;
        if (pacing.waitAtEnd() == ReplayPacing::Due::stop) break;
        pacing.startedOver();
    }
    return summary.damaged() ? 2 : 0;
}

}  // namespace wenlox::tools
