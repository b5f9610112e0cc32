// A replay's pausable, seekable pacing, on a clock the test holds, and the
// control messages that drive it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/view/ReplayPacing.h"
#include "tools/view/ViewControl.h"

using namespace wenlox::tools;
using view::ReplayPacing;
using view::ViewControl;

namespace {

using Clock = Pacer::Clock;

// What a page asks, and when: at a wall-clock time (seen when the pacing
// sleeps past it), or right after the record with ordinal `afterRecord` went.
struct Request {
    double at = -1;
    int afterRecord = -1;
    const char* what;  // "pause", "play", "stop" or a seek target in ms
};

// Plays `stamps` through the pacing as the view's replay loop does, and notes
// "time@wall" per record let through and "rewind" per start over.
class ScriptedReplay {
public:
    ScriptedReplay(double factor, std::vector<Request> script)
        : script_(std::move(script)),
          pacing_(
              factor, [this] { return stop_; }, timing()) {}

    std::vector<std::string> play(const std::vector<int32_t>& stamps) {
        std::vector<std::string> went;
        int sent = 0;
        for (std::size_t i = 0; i < stamps.size();) {
            ReplayPacing::Due due = pacing_.waitUntilDue(stamps[i]);
            if (due == ReplayPacing::Due::stop) {
                went.push_back("stop");
                break;
            }
            if (due == ReplayPacing::Due::rewind) {
                went.push_back("rewind");
                pacing_.startedOver();
                i = 0;
                continue;
            }
            went.push_back(std::to_string(stamps[i]) + "@" + wall());
            fireWhere([&](const Request& request) { return request.afterRecord == sent; });
            ++sent;
            ++i;
        }
        return went;
    }

    ReplayPacing& pacing() { return pacing_; }
    void stopAfter(double seconds) { script_.push_back({seconds, -1, "stop"}); }

private:
    Pacer::Timing timing() {
        return {[this] { return now_; },
                [this](Clock::time_point until) {
                    now_ = until;
                    const double seconds =
                        std::chrono::duration<double>(now_.time_since_epoch()).count();
                    fireWhere([&](const Request& request) {
                        return request.at >= 0 && request.at <= seconds + 1e-9;
                    });
                }};
    }

    template <class Predicate>
    void fireWhere(Predicate due) {
        for (auto it = script_.begin(); it != script_.end();) {
            if (!due(*it)) {
                ++it;
                continue;
            }
            fire(it->what);
            it = script_.erase(it);
        }
    }

    void fire(const std::string& what) {
        if (what == "pause") return pacing_.pause();
        if (what == "play") return pacing_.play();
        if (what == "stop") {
            stop_ = true;
            return;
        }
        pacing_.seek(std::stoi(what));
    }

    std::string wall() const {
        const double seconds = std::chrono::duration<double>(now_.time_since_epoch()).count();
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", seconds);
        return text;
    }

    std::vector<Request> script_;
    Clock::time_point now_;
    bool stop_ = false;
    ReplayPacing pacing_;
};

struct ReplayCase {
    const char* name;
    std::vector<int32_t> stamps;  // ms
    std::vector<Request> script;
    std::vector<std::string> went;
};

class ReplayControl : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayControl, LetsRecordsThroughAtTheRightMoments) {
    const ReplayCase& row = GetParam();
    ScriptedReplay replay(1.0, row.script);
    EXPECT_EQ(replay.play(row.stamps), row.went);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ReplayControl,
    ::testing::Values(ReplayCase{"Unasked", {0, 100, 300}, {}, {"0@0.00", "100@0.10", "300@0.30"}},
                      // Resume goes on from the paused moment: the held step goes at once, the
                      // next keeps its spacing.
                      ReplayCase{"PauseHoldsTheNextStepUntilPlay",
                                 {0, 100, 200, 300},
                                 {{0.15, -1, "pause"}, {1.0, -1, "play"}},
                                 {"0@0.00", "100@0.10", "200@1.00", "300@1.10"}},
                      ReplayCase{
                          "SeekAheadWhilePausedGoesThereAtOnceAndStaysPaused",
                          {0, 100, 200, 300, 400, 500},
                          {{0.15, -1, "pause"}, {0.5, -1, "400"}, {1.0, -1, "play"}},
                          {"0@0.00", "100@0.10", "200@0.50", "300@0.50", "400@0.50", "500@1.00"}},
                      ReplayCase{"SeekBackStartsOverAndPacesOnFromThere",
                                 {0, 100, 200, 300},
                                 {{0.25, -1, "100"}},
                                 {"0@0.00", "100@0.10", "200@0.20", "rewind", "0@0.25", "100@0.25",
                                  "200@0.35", "300@0.45"}},
                      // Two objects at 100 ms: a pause between them does not split the step.
                      ReplayCase{"PauseLetsTheRestOfAStepThrough",
                                 {0, 100, 100, 200},
                                 {{-1, 1, "pause"}, {1.0, -1, "play"}},
                                 {"0@0.00", "100@0.10", "100@0.10", "200@1.00"}},
                      ReplayCase{"SeekToWhereItStandsChangesNothing",
                                 {0, 100, 200},
                                 {{-1, 1, "100"}},
                                 {"0@0.00", "100@0.10", "200@0.20"}},
                      ReplayCase{"StopWhilePausedEndsTheWait",
                                 {0, 100, 200},
                                 {{0.15, -1, "pause"}, {0.6, -1, "stop"}},
                                 {"0@0.00", "100@0.10", "stop"}}),
    [](const ::testing::TestParamInfo<ReplayCase>& info) { return info.param.name; });

TEST(ReplayPacing, AtTheEndOnlyASeekBackOrAStopEndsTheWait) {
    ScriptedReplay replay(1.0, {{0.5, -1, "150"}, {1.0, -1, "50"}});
    ASSERT_EQ(replay.play({0, 100}), (std::vector<std::string>{"0@0.00", "100@0.10"}));
    EXPECT_EQ(replay.pacing().waitAtEnd(), ReplayPacing::Due::rewind);
    replay.stopAfter(2.0);
    EXPECT_EQ(replay.pacing().waitAtEnd(), ReplayPacing::Due::stop);
}

TEST(ReplayPacing, TellsEveryChangeWithTheCountOfStartsOver) {
    ScriptedReplay replay(1.0, {{0.15, -1, "pause"}, {0.3, -1, "0"}, {0.5, -1, "play"}});
    std::vector<std::pair<bool, uint64_t>> told;
    replay.pacing().onChange([&](bool paused, uint64_t rewinds) {
        told.push_back({paused, rewinds});
    });
    replay.play({0, 100, 200});
    EXPECT_EQ(told, (std::vector<std::pair<bool, uint64_t>>{{true, 0}, {true, 1}, {false, 1}}));
}

struct ControlCase {
    const char* name;
    std::string text;
    bool valid;
    ViewControl::Action action;
    int32_t time;
};

class ControlMessage : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlMessage, IsReadOnlyInItsExactShape) {
    const ControlCase& row = GetParam();
    std::optional<ViewControl> control = view::parseViewControl(row.text);
    ASSERT_EQ(control.has_value(), row.valid) << row.text;
    if (!control) return;
    EXPECT_EQ(control->action, row.action);
    EXPECT_EQ(control->time, row.time);
}

using Action = ViewControl::Action;
INSTANTIATE_TEST_SUITE_P(
    Texts, ControlMessage,
    ::testing::Values(
        ControlCase{"Pause", R"({"type":"control","action":"pause"})", true, Action::pause, 0},
        ControlCase{"Play", R"({"action":"play","type":"control"})", true, Action::play, 0},
        ControlCase{"Seek", R"({"type":"control","action":"seek","time":12500})", true,
                    Action::seek, 12500},
        ControlCase{"SeekBeforeZero", R"({"type":"control","action":"seek","time":-20})", true,
                    Action::seek, -20},
        ControlCase{"NotJson", "pause", false, Action::pause, 0},
        ControlCase{"NotAnObject", R"(["control","pause"])", false, Action::pause, 0},
        ControlCase{"OtherType", R"({"type":"frame","action":"pause"})", false, Action::pause, 0},
        ControlCase{"UnknownAction", R"({"type":"control","action":"rewind"})", false,
                    Action::pause, 0},
        ControlCase{"ActionNotText", R"({"type":"control","action":1})", false, Action::pause, 0},
        ControlCase{"SeekWithoutTime", R"({"type":"control","action":"seek"})", false,
                    Action::pause, 0},
        ControlCase{"TimeNotInteger", R"({"type":"control","action":"seek","time":1.5})", false,
                    Action::pause, 0},
        ControlCase{"TimeAsText", R"({"type":"control","action":"seek","time":"10"})", false,
                    Action::pause, 0},
        ControlCase{"TimeBeyondTheRecords",
                    R"({"type":"control","action":"seek","time":2147483648})", false, Action::pause,
                    0},
        ControlCase{"ExtraField", R"({"type":"control","action":"pause","x":1})", false,
                    Action::pause, 0},
        ControlCase{
            "TooLong",
            R"({"type":"control","action":"pause"})" + std::string(view::kMaxControlBytes, ' '),
            false, Action::pause, 0}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

}  // namespace
