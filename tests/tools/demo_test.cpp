// The demo end to end: the example model through the stand-in host and the block, to the
// receiver, with the record counts checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LoopbackReceiver.h"
#include "SummaryKeeper.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/platform/BuildTarget.h"
#include "tools/common/SinkList.h"
#include "tools/common/SummaryPrinter.h"
#include "tools/sim/SimCommand.h"

using namespace wenlox::test;
using namespace wenlox::tools;

namespace {

// The model aimed at an address where no receiver is, as a model made for another machine.
std::string aimedElsewhere(std::string model) {
    const std::string loopback = "\"127.0.0.1\"";
    for (std::size_t at = model.find(loopback); at != std::string::npos;
         at = model.find(loopback, at))
        model.replace(at, loopback.size(), "\"192.0.2.1\"");
    return model;
}

std::string textOf(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// --host and --port aim every block of the model at the receiver.
TEST(Demo, ExampleModelArrivesWhole) {
    if (!std::filesystem::exists(WENLOX_MODULE_PATH)) {
        GTEST_SKIP() << "the wenlox module is not built: " << WENLOX_MODULE_PATH;
    }
    auto keeper = std::make_unique<SummaryKeeper>();
    SummaryKeeper* summaries = keeper.get();
    SinkList sinks;
    sinks.add(std::move(keeper));
    LoopbackReceiver receiver(sinks, /*once=*/true);
    int port = receiver.port();
    ASSERT_NE(port, 0);

    ScratchDirectory directory;
    std::string model = directory.file("demo.json");
    std::ofstream(model) << aimedElsewhere(textOf(WENLOX_DEMO_MODEL));
    const std::string portText = std::to_string(port);
    std::vector<const char*> argv{"wenlox-sim", model.c_str(),    "--host",   "127.0.0.1",
                                  "--port",     portText.c_str(), "--module", WENLOX_MODULE_PATH};
    std::ostringstream out, err;
    ASSERT_EQ(wenlox::tools::sim::simMain(static_cast<int>(argv.size()), argv.data(), out, err), 0)
        << err.str();
    EXPECT_EQ(receiver.finish(), 0);

    ASSERT_EQ(summaries->kept().size(), 1u);
    const ConnectionSummary& summary = summaries->kept()[0];
    EXPECT_EQ(summary.end, StreamEnd::peerClosed);
    EXPECT_EQ(summary.simulationRecords, 1);
    EXPECT_EQ(summary.objectRecords, 3);
    // Two moving objects sampled every 50 ms from 0 to 5 s, and a static one once, at 0.
    EXPECT_EQ(summary.coordinateRecords, 2 * 101 + 1);
    EXPECT_EQ(summary.firstTimeMs, 0);
    EXPECT_EQ(summary.lastTimeMs, 5000);
    EXPECT_EQ(summary.bytes, 60 + 3 * 156 + summary.coordinateRecords * 40);
}

// Nothing listening: the block's and the transport's lines as they are, the count, then one
// line that says where the block tried and how to start a receiver there.
TEST(Demo, NoReceiverEndsWithTheConnectHint) {
    if (kWindowsBuild) GTEST_SKIP() << "needs a POSIX shell";
    ScratchDirectory directory;
    WinsockSession sockets;
    const int port = unusedPort();
    const std::string out = directory.file("sim.out"), err = directory.file("sim.err"),
                      status = directory.file("sim.status");
    const std::string command = std::string(WENLOX_SIM_TOOL) + " " + WENLOX_DEMO_MODEL +
                                " --stop-time 0.1 --port " + std::to_string(port) + " --module " +
                                WENLOX_MODULE_PATH + " >" + out + " 2>" + err + "; echo $? >" +
                                status;
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(textOf(status), "3\n");
    const std::string where = "127.0.0.1:" + std::to_string(port);
    EXPECT_NE(textOf(out).find("Connecting to " + where + "..."), std::string::npos);
    EXPECT_NE(textOf(out).find("Warning: Connection to visualization computer failed.\n"),
              std::string::npos);
    EXPECT_EQ(textOf(err),
              "wenlox-sim: 9 sends failed (the transport's \"error in sending data\" lines)\n"
              "wenlox-sim: no receiver accepted the connection at " +
                  where + "; start one there with \"wenlox-recv --port " + std::to_string(port) +
                  "\" and run again, or aim the model elsewhere with --host ADDR --port N\n");
}

}  // namespace
