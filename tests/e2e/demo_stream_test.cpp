// wenlox-sim runs the example model as a separate process; everything that
// the blocks send arrives at a receiver on loopback, byte for byte as the
// encoder makes the records that the model describes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "../block/BlockHarness.h"
#include "tests/support/platform/BuildTarget.h"
#include "tools/sim/ModelFile.h"

namespace block_test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The model with every block's Port set to the receiver's.
fs::path modelForPort(const fs::path& original, int port) {
    nlohmann::json model = nlohmann::json::parse(readFile(original));
    for (nlohmann::json& block : model["blocks"]) block["parameters"]["Port"] = port;
    fs::path copy = fs::temp_directory_path() /
                    ("wenlox-e2e-" + std::to_string(port) + "-" + original.filename().string());
    std::ofstream(copy) << model.dump(2);
    return copy;
}

struct SimRun {
    int status;
    std::string output;
};

SimRun runSimulator(const fs::path& model) {
    fs::path output = model;
    output += ".out";
    std::string command = std::string("\"") + WENLOX_SIM_PATH + "\" \"" + model.string() +
                          "\" > \"" + output.string() + "\" 2>&1";
    // cmd.exe drops the outermost pair of quotes.
    if (wenlox::test::kWindowsBuild) command = "\"" + command + "\"";
    SimRun run;
    run.status = std::system(command.c_str());
    run.output = readFile(output);
    // Text written to a Windows console stream ends its lines in CR LF.
    run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
    fs::remove(output);
    return run;
}

std::string text(const Parameter& parameter) { return parameter.value.text; }
double number(const Parameter& parameter) { return parameter.value.real.at(0); }

// What the blocks of the model announce and stream, in order, for a model of
// moving blocks of one period and static blocks.
std::vector<Bytes> expectedStream(const Model& model, double period) {
    std::vector<Bytes> stream;
    SimInitializationData simulation;
    strcpy(simulation.simulationName,
           text(wenloxParameter(const_cast<Block&>(model.blocks[0]), "SimulationName")).c_str());
    simulation.duration = static_cast<int32_t>(model.stopTime) * 1000;
    simulation.objectCount = static_cast<uint8_t>(model.blocks.size());
    stream.push_back(encoded(simulation));

    std::vector<Block> blocks = model.blocks;
    for (size_t i = 0; i < blocks.size(); ++i) {
        Block& block = blocks[i];
        ObjectInitializationData object;
        object.objectIndex = static_cast<uint8_t>(i);
        object.parentIndex = 255;
        for (size_t p = 0; p < blocks.size(); ++p) {
            if (text(wenloxParameter(blocks[p], "ObjectName")) ==
                text(wenloxParameter(block, "ParentName"))) {
                object.parentIndex = static_cast<uint8_t>(p);
                break;
            }
        }
        strcpy(object.meshName, text(wenloxParameter(block, "MeshName")).c_str());
        strcpy(object.objectName, text(wenloxParameter(block, "ObjectName")).c_str());
        const std::vector<double>& values3 = wenloxParameter(block, "ObjectValues3").value.real;
        const std::vector<double>& values6 = wenloxParameter(block, "ObjectValues6").value.real;
        for (int g = 0; g < 3; ++g) object.geometry[g] = static_cast<float>(values3.at(g));
        for (int g = 0; g < 6; ++g) object.geometry[3 + g] = static_cast<float>(values6.at(g));
        bool still = number(wenloxParameter(block, "StaticObject")) == 1;
        object.updateRate = static_cast<uint8_t>(
            still ? 1 / (model.stopTime + 1) : 1 / number(wenloxParameter(block, "SamplePeriod")));
        stream.push_back(encoded(object));
    }

    const int steps = static_cast<int>(std::floor(model.stopTime / period + 1e-9));
    for (int n = 0; n <= steps; ++n) {
        const double t = n * period;
        for (size_t i = 0; i < blocks.size(); ++i) {
            bool still = number(wenloxParameter(blocks[i], "StaticObject")) == 1;
            if (still && n > 0) continue;
            CoordinateData coordinates;
            coordinates.time = static_cast<int32_t>(t * 1000);
            coordinates.objectIndex = static_cast<uint8_t>(i);
            const std::vector<Source>& inputs = blocks[i].inputs;
            for (int v = 0; v < 6; ++v) coordinates.values[v] = static_cast<float>(inputs[v].at(t));
            for (int a = 0; a < 3; ++a)
                coordinates.attributes[a] =
                    static_cast<uint8_t>(static_cast<int32_t>(inputs[6 + a].at(t)));
            stream.push_back(encoded(coordinates));
        }
    }
    return stream;
}

TEST(EndToEnd, TheDemoModelArrivesByteForByte) {
    const fs::path original = fs::path(WENLOX_SOURCE_DIR) / "examples" / "demo.json";
    const Model demo = loadModelFile(original.string());
    const double period = 0.05;

    Receiver receiver;
    fs::path model = modelForPort(original, receiver.port());
    SimRun run = runSimulator(model);
    fs::remove(model);
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos,
              run.output.find("Connecting to 127.0.0.1:" + std::to_string(receiver.port()) +
                              "... succeeded\n"))
        << run.output;

    std::vector<Bytes> expected = expectedStream(demo, period);
    std::vector<Bytes> received = messagesOf(receiver.bytesAfterClose());
    ASSERT_EQ(expected.size(), received.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(expected[i], received[i])
            << "record " << i << ", first difference at byte "
            << (std::mismatch(expected[i].begin(), expected[i].end(), received[i].begin()).first -
                expected[i].begin());
}

}  // namespace
}  // namespace block_test
