// wenlox-play --view plays every kind of recording the tool reads, a .mcap one included:
// the recording reaches the view whole, as a .rec of the same stream does; and a time range
// of either kind plays as the same shorter run, to a receiver and into the view.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "KnownStream.h"
#include "LoopbackReceiver.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/play/Player.h"
#include "tools/recv/RecvCommand.h"

using namespace wenlox::test;
using namespace wenlox::tools;

namespace {

int playIntoTheView(const std::string& path, std::ostringstream& out, std::ostringstream& err,
                    const TimeRangeOptions& range = {}, double realtime = 1e6) {
    PlayOptions options;
    options.path = path;
    options.range = range;
    options.view.endpoint = "127.0.0.1:0";
    options.realtimeFactor = realtime;
    // Served until stopped: the stop comes once the whole recording has been played, or at a
    // deadline that a pace waiting for the time cut from before a range would still be
    // waiting at.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    return runPlay(options, out, err, [&out, deadline] {
        return out.str().find("into the view") != std::string::npos ||
               std::chrono::steady_clock::now() > deadline;
    });
}

// `stream` written to `rec` and recorded from there into `mcap`.
void writeBothKinds(const Bytes& stream, const std::string& rec, const std::string& mcap) {
    writeFile(rec, stream);
    RecvOptions convert;
    convert.inputPath = rec;
    convert.recordPath = mcap;
    convert.format = OutputFormat::none;
    std::ostringstream ignored, status;
    ASSERT_EQ(runRecv(convert, ignored, status, [] { return false; }), 0) << status.str();
}

TEST(PlayIntoTheView, McapRecordingPlaysAsItsStream) {
    ScratchDirectory directory;
    const std::string rec = directory.file("run.rec");
    const std::string mcap = directory.file("run.mcap");
    ASSERT_NO_FATAL_FAILURE(writeBothKinds(knownStream(), rec, mcap));

    for (const std::string& path : {rec, mcap}) {
        std::ostringstream out, err;
        EXPECT_EQ(playIntoTheView(path, out, err), 0) << err.str();
        EXPECT_NE(out.str().find("played 7 records from " + path + " into the view; Ctrl-C ends"),
                  std::string::npos)
            << out.str();
    }
}

TEST(PlayTimeRange, EitherKindPlaysTheSameShorterRunToAReceiverAndIntoTheView) {
    ScratchDirectory directory;
    const std::string rec = directory.file("run.rec");
    const std::string mcap = directory.file("run.mcap");
    ASSERT_NO_FATAL_FAILURE(
        writeBothKinds(knownStreamAt({4000, 4020, 4040, 4060, 4080}), rec, mcap));
    const TimeRangeOptions range{4.02, 4.06};
    for (const std::string& path : {rec, mcap}) {
        SCOPED_TRACE(path);
        const std::string received = directory.file("received.rec");
        RecordingReceiver recorder(received);
        PlayOptions options;
        options.path = path;
        options.port = recorder.receiver->port();
        options.range = range;
        ASSERT_NE(options.port, 0);
        std::ostringstream out, err;
        EXPECT_EQ(runPlay(options, out, err, [] { return false; }), 0) << err.str();
        EXPECT_EQ(recorder.receiver->finish(), 0);
        EXPECT_EQ(fileBytes(received), knownStreamAt({4000, 4020, 4040, 4060}));

        std::ostringstream viewOut, viewErr;
        EXPECT_EQ(playIntoTheView(path, viewOut, viewErr, range), 0) << viewErr.str();
        EXPECT_NE(
            viewOut.str().find("played 11 records from " + path + " into the view; Ctrl-C ends"),
            std::string::npos)
            << viewOut.str();
    }
}

// The poses kept from before --from are paced with the range's first records, so a replay
// at the simulated pace starts at once.
TEST(PlayTimeRange, IntoTheViewStartsAtOnce) {
    ScratchDirectory directory;
    const std::string rec = directory.file("run.rec");
    writeFile(rec, knownStreamAt({0, 100000, 100100}));
    std::ostringstream out, err;
    EXPECT_EQ(playIntoTheView(rec, out, err, {100.0, std::nullopt}, 1.0), 0) << err.str();
    EXPECT_NE(out.str().find("played 9 records from " + rec + " into the view; Ctrl-C ends"),
              std::string::npos)
        << out.str();
}

}  // namespace
