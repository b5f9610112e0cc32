// wenlox-play --view plays every kind of recording the tool reads, a .mcap one included:
// the recording reaches the view whole, as a .rec of the same stream does.
#include <gtest/gtest.h>

#include <sstream>

#include "KnownStream.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/play/Player.h"
#include "tools/recv/RecvCommand.h"

using namespace wenlox::test;
using namespace wenlox::tools;

namespace {

int playIntoTheView(const std::string& path, std::ostringstream& out, std::ostringstream& err) {
    PlayOptions options;
    options.path = path;
    options.view.endpoint = "127.0.0.1:0";
    options.realtimeFactor = 1e6;
    // Served until stopped: the stop comes once the whole recording has been played.
    return runPlay(options, out, err,
                   [&out] { return out.str().find("into the view") != std::string::npos; });
}

TEST(PlayIntoTheView, McapRecordingPlaysAsItsStream) {
    ScratchDirectory directory;
    const std::string rec = directory.file("run.rec");
    const std::string mcap = directory.file("run.mcap");
    writeFile(rec, knownStream());
    RecvOptions convert;
    convert.inputPath = rec;
    convert.recordPath = mcap;
    convert.format = OutputFormat::none;
    std::ostringstream ignored, status;
    ASSERT_EQ(runRecv(convert, ignored, status, [] { return false; }), 0) << status.str();

    for (const std::string& path : {rec, mcap}) {
        std::ostringstream out, err;
        EXPECT_EQ(playIntoTheView(path, out, err), 0) << err.str();
        EXPECT_NE(out.str().find("played 7 records from " + path + " into the view; Ctrl-C ends"),
                  std::string::npos)
            << out.str();
    }
}

}  // namespace
