// wenlox-sim given bad model files and bad command lines: a clear error that
// names what was wrong, the documented exit status, and never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sim/SimCommand.h"

namespace {

namespace fs = std::filesystem;

struct SimRun {
    int status = -1;
    std::string out, err;
};

SimRun runSim(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "wenlox-sim");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    std::ostringstream out, err;
    SimRun run;
    run.status = wenlox::tools::sim::simMain(static_cast<int>(argv.size()), argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// A folder of this suite's files, unique per process, removed at the end.
class Scratch {
public:
    Scratch()
        : folder(fs::path(::testing::TempDir()) /
                 ("wenlox-robustness-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(folder);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }

private:
    fs::path folder;
};

const Scratch& scratch() {
    static const Scratch folder;
    return folder;
}

// One block streaming to a loopback port that nothing listens on; `inputs` and
// a replacement for one of its parameters vary by case.
std::string modelText(const std::string& inputs = R"([{"constant": 1}])",
                      const std::string& samplePeriod = "0.1",
                      const std::string& stopTime = "0.2") {
    return R"({"stopTime": )" + stopTime + R"(, "blocks": [{"parameters": {"SamplePeriod": )" +
           samplePeriod + R"(, "HostAddress": "127.0.0.1", "Port": 1, "MeshName": "cube",
 "ObjectName": "box", "ObjectValues6": [0, 0, 0, 1, 1, 1], "ObjectValues3": [0, 0, 0],
 "SimulationName": "bad", "ParentName": "", "StaticObject": 0}, "inputs": )" +
           inputs + "}]}";
}

std::string tableInput(const std::string& csvName) {
    return R"([{"table": {"csv": ")" + csvName + R"("}}])";
}

struct BadModel {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> csvFiles;  // written beside the model
    std::string mentions;  // what the error must name besides where it is
    // Where: the model file for what its reader finds, the block for what the
    // block's own checks refuse.
    bool inTheBlock = false;
};

class SimBadModel : public ::testing::TestWithParam<BadModel> {};

TEST_P(SimBadModel, FailsWithAClearErrorAndStatusOne) {
    const BadModel& bad = GetParam();
    for (const auto& csv : bad.csvFiles) scratch().write(csv.first, csv.second);
    const std::string model = scratch().write(std::string(bad.name) + ".json", bad.text);
    const SimRun run = runSim({model, "--module", WENLOX_MODULE_PATH});
    EXPECT_EQ(wenlox::tools::sim::kFailure, run.status) << run.err;
    EXPECT_EQ(0u, run.err.find("wenlox-sim: ")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(bad.inTheBlock ? "block 0 (box)" : bad.name))
        << run.err;
    EXPECT_NE(std::string::npos, run.err.find(bad.mentions)) << run.err;
    EXPECT_EQ(run.err.size() - 1, run.err.find('\n')) << "one line: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, SimBadModel,
    ::testing::Values(
        BadModel{"NotJson", "\x01\xff\xfe garbage {", {}, ""}, BadModel{"Empty", "", {}, ""},
        BadModel{"StopTimeIsText",
                 modelText(R"([{"constant": 1}])", "0.1", R"("soon")"),
                 {},
                 "stopTime"},
        BadModel{"BlocksIsNoList", R"({"stopTime": 1, "blocks": {"a": 1}})", {}, "blocks"},
        BadModel{"InputsIsANumber", modelText("5"), {}, "inputs"},
        BadModel{"SourceValueIsText", modelText(R"([{"constant": "one"}])"), {}, "constant"},
        BadModel{"UnknownSource", modelText(R"([{"sawtooth": {"period": 1}}])"), {}, "sawtooth"},
        BadModel{"UnknownParameter",
                 R"({"stopTime": 1, "blocks": [{"parameters":
            {"Colour": "red"}, "inputs": []}]})",
                 {},
                 "Colour"},
        BadModel{"TableWithoutValues", modelText(R"([{"table": {"time": [0, 1]}}])"), {}, "table"},
        BadModel{"CsvWithTextInARow",
                 modelText(tableInput("text-row.csv")),
                 {{"text-row.csv", "0,1\n0.5,abc\n1,3\n"}},
                 "text-row.csv"},
        BadModel{"CsvWithAMissingColumn",
                 modelText(tableInput("short-row.csv")),
                 {{"short-row.csv", "0,1\n0.5\n1,3\n"}},
                 "short-row.csv"},
        BadModel{"CsvWithTimesGoingBack",
                 modelText(tableInput("descending.csv")),
                 {{"descending.csv", "0,1\n1,2\n0.5,3\n"}},
                 "the sample times must not decrease (sample 2)"},
        BadModel{"CsvEmpty",
                 modelText(tableInput("empty.csv")),
                 {{"empty.csv", ""}},
                 "a table needs at least one sample"},
        BadModel{"CsvMissing", modelText(tableInput("no-such-table.csv")), {}, "no-such-table.csv"},
        // Parsed, then refused by the block's own check while registering.
        BadModel{"SamplePeriodTooShort",
                 modelText(R"([{"constant": 1}])", "0.001"),
                 {},
                 "Sample period must be larger than 1/255 second",
                 true}),
    [](const ::testing::TestParamInfo<BadModel>& info) { return std::string(info.param.name); });

// The JSON library reports a number beyond a double's range apart from syntax errors;
// the fuzzer found it aborting the tool.
TEST(SimBadModel, NumberBeyondADoubleFailsWithStatusOne) {
    const std::string model =
        scratch().write("huge-number.json", modelText(R"([{"constant": 1e999999}])"));
    const SimRun run = runSim({model, "--module", WENLOX_MODULE_PATH});
    EXPECT_EQ(wenlox::tools::sim::kFailure, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("huge-number.json")) << run.err;
}

// Every cut of a valid model file is a clear error, never a crash.
TEST(SimTruncatedModel, EveryCutFailsWithStatusOne) {
    const std::string whole = modelText();
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::string model = scratch().write("cut.json", whole.substr(0, cut));
        const SimRun run = runSim({model, "--module", WENLOX_MODULE_PATH, "--check"});
        ASSERT_EQ(wenlox::tools::sim::kFailure, run.status) << "cut at " << cut << ": " << run.err;
        ASSERT_NE(std::string::npos, run.err.find("cut.json"))
            << "cut at " << cut << ": " << run.err;
    }
}

TEST(SimModelPath, MissingFileAndFolderFailWithStatusOne) {
    for (const std::string& path : {scratch().path("absent.json"), scratch().path("")}) {
        const SimRun run = runSim({path, "--module", WENLOX_MODULE_PATH});
        EXPECT_EQ(wenlox::tools::sim::kFailure, run.status) << path << ": " << run.err;
        EXPECT_EQ(0u, run.err.find("wenlox-sim: ")) << run.err;
    }
}

struct BadCommandLine {
    const char* name;
    std::vector<std::string> arguments;
};

class SimBadCommandLine : public ::testing::TestWithParam<BadCommandLine> {};

// The tool's own status for a bad command line, with the reason on the error stream.
TEST_P(SimBadCommandLine, FailsWithTheUsageStatusAndSaysWhy) {
    const std::string model = scratch().write("good.json", modelText());
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments)
        if (argument == "MODEL") argument = model;
    const SimRun run = runSim(arguments);
    EXPECT_EQ(wenlox::tools::sim::kFailure, run.status) << run.err;
    EXPECT_FALSE(run.err.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SimBadCommandLine,
    ::testing::Values(BadCommandLine{"NoModel", {}},
                      BadCommandLine{"UnknownOption", {"MODEL", "--colour"}},
                      BadCommandLine{"StopTimeIsText", {"MODEL", "--stop-time", "soon"}},
                      BadCommandLine{"StopTimeNegative", {"MODEL", "--stop-time", "-1"}},
                      BadCommandLine{"RunsZero", {"MODEL", "--runs", "0"}},
                      BadCommandLine{"RunsIsText", {"MODEL", "--runs", "many"}},
                      BadCommandLine{"RealtimeNegative", {"MODEL", "--realtime", "-2"}},
                      BadCommandLine{"TwoModels", {"MODEL", "MODEL"}}),
    [](const ::testing::TestParamInfo<BadCommandLine>& info) {
        return std::string(info.param.name);
    });

}  // namespace
