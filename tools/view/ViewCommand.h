// --view for the receiving tools: the command-line options, the sink that feeds the live
// view from a receive loop, and the view as an outlet (wenlox-play's replay into a view
// of its own is tools/play/ViewReplay.h).
#ifndef WENLOX_TOOLS_VIEW_VIEWCOMMAND_H
#define WENLOX_TOOLS_VIEW_VIEWCOMMAND_H

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "LiveView.h"
#include "ViewCommandOptions.h"
#include "records/CoordinateData.h"
#include "tools/common/Pacer.h"
#include "tools/common/RecordSink.h"
#include "tools/common/TimeRange.h"
#include "tools/outlets/LiveRecords.h"
#include "tools/outlets/Outlet.h"

namespace CLI {
class App;
}

namespace wenlox::tools::view {

static_assert(kDefaultViewCommandConnections == kDefaultViewConnections,
              "--view-connections defaults to the view's own bound");

// Adds --view [[ADDR:]PORT], --mesh-dir DIR and --view-connections N to a tool's command line, and
// kViewHelp as the help's footer.
void addViewOptions(CLI::App& app, ViewCommandOptions& options);

// The help text that explains the view's addresses and what it exposes.
extern const char* const kViewHelp;

// Starts the view for a tool; prints its URL on `status`, and later what the
// view cannot do (from its own thread, a whole line at a time). Throws ToolError
// (a bad endpoint, a port in use, a mesh folder that is none). With `seat`, it
// reads that inbox (shared with the feed) instead of one of its own.
std::unique_ptr<LiveView> startView(const ViewCommandOptions& options, bool replay,
                                    std::ostream& status, const LiveRecords::Seat* seat = nullptr);

// Hands what a receive loop gets to the view. With a pace, each coordinate
// record waits for its time to come (measured from the run's first one), so a
// recording plays as it was simulated.
// How far a replay got at its own pace before a stop sent the rest at once.
struct PlayedInTime {
    uint64_t records = 0;
    int32_t reachedMs = 0;  // the time of the last coordinate record among them
    void note(const SimData& record) {
        ++records;
        if (record.getType() == kCoordinateType) reachedMs = record.time;
    }
};

// `record` as a replay cut to `range` shows it: a pose kept from before --from is where
// its object was at --from, so the page gets it stamped --from (in `scratch`) and its
// timeline starts there, instead of holding a stretch where nothing moves.
const SimData& shownInRange(const SimData& record, const TimeRange& range, CoordinateData& scratch);

class ViewSink : public RecordSink {
public:
    // `range`: the time range a replay was cut to, whose start paces the poses kept from
    // before it.
    ViewSink(LiveView& view, std::optional<double> pace, std::function<bool()> stopRequested,
             const TimeRange& range = TimeRange());

    void connectionStarted(int connectionNumber) override;
    void record(const SimData& record, const MessageBytes& message) override;
    void connectionEnded(const ConnectionSummary& summary) override;
    const PlayedInTime& inTime() const { return inTime_; }

private:
    LiveView& view_;
    int connection_ = 0;
    PlayedInTime inTime_;
    TimeRange range_;
    bool stopped_ = false;
    std::optional<Pacer> pacer_;  // none once a stop is requested: the rest goes at once
    CoordinateData shown_;
};

// --view as an outlet of a receiving tool: `options` is read when started. With
// `live`, it shares the records' one hand-over with the feed; its sinks hand them
// over only where it joined first.
class ViewOutlet : public Outlet {
public:
    explicit ViewOutlet(ViewCommandOptions& options, std::shared_ptr<LiveRecords> live = nullptr)
        : options_(options), live_(std::move(live)) {}

    void addOptions(CLI::App& app) override { addViewOptions(app, options_); }
    void start(const OutletStart& start) override;
    std::unique_ptr<RecordSink> sinkForRun(const RunContext& run) override;
    void serveUntilStopped(const std::function<bool()>& stopRequested) override;

private:
    ViewCommandOptions& options_;
    std::shared_ptr<LiveRecords> live_;
    std::unique_ptr<LiveView> view_;
    bool handsOver_ = true;
    std::function<bool()> stopRequested_;
    bool fromFile_ = false;
    std::ostream* status_ = nullptr;
};

// Keeps serving the page until `stopRequested` (Ctrl-C): a recording that
// has been played stays on the page for as long as someone looks at it.
void serveUntilStopped(const std::function<bool()>& stopRequested);

}  // namespace wenlox::tools::view

#endif
