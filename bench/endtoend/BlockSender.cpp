#include "BlockSender.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "Streams.h"
#include "bench/platform/ChildProcess.h"
#include "bench/platform/CpuPlacement.h"

namespace wenlox::bench {

namespace {

// The smallest period the block accepts is 1/255 s; simulated time costs
// nothing, so any period will do.
const double kSamplePeriod = 0.01;
const int kSimulationRecordLength = 60;
const int kObjectRecordLength = 156;
const std::chrono::milliseconds kRunLimit(60000);

nlohmann::json blockJson(int index, int port) {
    nlohmann::json inputs = nlohmann::json::array();
    // Values that move at every hit, from the cheapest source that does (the
    // model's own work is not the block's); constant attribute codes.
    for (int i = 0; i < 6; ++i) inputs.push_back({{"ramp", {{"slope", 1.0 + i}}}});
    for (int i = 0; i < 3; ++i) inputs.push_back({{"constant", i}});
    return {{"parameters",
             {{"SamplePeriod", kSamplePeriod},
              {"HostAddress", "127.0.0.1"},
              {"Port", port},
              {"MeshName", "cube"},
              {"ObjectName", "object" + std::to_string(index)},
              {"ObjectValues6", {0, 0, 0, 0, 0, 0}},
              {"ObjectValues3", {1, 1, 1}},
              {"SimulationName", "bench"},
              {"ParentName", ""},
              {"StaticObject", 0}}},
            {"inputs", inputs}};
}

}  // namespace

std::string writeBlockModel(const std::string& path, int blocks, int64_t hitsPerBlock, int port) {
    nlohmann::json model;
    // Hits fall at t = n x period up to the stop time; half a period more
    // keeps rounding from dropping the last one.
    model["stopTime"] = (static_cast<double>(hitsPerBlock) - 0.5) * kSamplePeriod;
    model["blocks"] = nlohmann::json::array();
    for (int i = 0; i < blocks; ++i) model["blocks"].push_back(blockJson(i, port));
    std::ofstream(path) << model.dump(1);
    return path;
}

BlockRun runBlocksThroughEngine(const std::string& toolDirectory, const std::string& workDirectory,
                                int blocks, int64_t hitsPerBlock) {
    const int64_t startRecords = kSimulationRecordLength + kObjectRecordLength * int64_t{blocks};
    LargeReadReceiver receiver(startRecords, kRunLimit);
    const std::string model =
        writeBlockModel(workDirectory + "/model-" + std::to_string(blocks) + ".json", blocks,
                        hitsPerBlock, receiver.port());
    const std::string errors = workDirectory + "/wenlox-sim.err";
    ChildProcess simulation({toolDirectory + "/wenlox-sim", model}, "/dev/null", errors,
                            placement().senderCpu);
    ChildOutcome outcome = simulation.wait(static_cast<int>(kRunLimit.count()));
    if (!outcome.finished || outcome.exitCode != 0) {
        // The receiver may still wait for a client that never came.
        LoopbackSocket::connectTo(receiver.port());
    }
    StreamTiming timing = receiver.finish();

    BlockRun run;
    run.peakResidentKb = outcome.peakResidentKb;
    run.coordinateRecords = (timing.bytes - startRecords) / kCoordinateLength;
    run.recordsPerSecond = timing.recordsPerSecond(kCoordinateLength);
    const int64_t expected = startRecords + kCoordinateLength * blocks * hitsPerBlock;
    if (!outcome.finished) {
        run.problem = "wenlox-sim did not finish in time";
    } else if (outcome.exitCode != 0) {
        run.problem =
            "wenlox-sim exited with " + std::to_string(outcome.exitCode) + " (see " + errors + ")";
    } else if (timing.bytes != expected) {
        run.problem = "received " + std::to_string(timing.bytes) + " bytes, expected " +
                      std::to_string(expected);
    }
    run.ok = run.problem.empty();
    return run;
}

}  // namespace wenlox::bench
