// The demo end to end: the example model through the stand-in host and the block, to the
// receiver, with the record counts checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "LoopbackReceiver.h"
#include "SummaryKeeper.h"
#include "tests/support/ScratchDirectory.h"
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

}  // namespace
