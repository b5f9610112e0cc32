#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/engine/CommandWindow.h"
#include "host/engine/Engine.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/platform/BuildTarget.h"
#include "tools/sim/SimCommand.h"

namespace wenlox::tools::sim {
namespace {

using wenlox::test::scratchDirectory;

using ::testing::HasSubstr;

struct SimRun {
    int status;
    std::string out, err, window;
};

std::string writeModel(const std::string& name, const std::string& text) {
    std::string path = scratchDirectory() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// The recorder built for the wenlox layout: MeshName is its action, Port the
// time from which the action applies.
std::string recorderModel(const std::string& stopTime, const std::string& action = "",
                          double actionTime = 0, const std::string& extra = "") {
    return R"({"stopTime": )" + stopTime + R"(, "blocks": [{"parameters": {"SamplePeriod": 0.1,
        "HostAddress": "127.0.0.1", "Port": )" +
           std::to_string(actionTime) + R"(, "MeshName": ")" + action + R"(", "ObjectName": "a",
        "ObjectValues6": [0, 0, 0, 1, 1, 1], "ObjectValues3": [0, 0, 0], "SimulationName": "s",
        "ParentName": "", "StaticObject": 0}, "inputs": [{"clock": {}}])" +
           extra + "}]}";
}

SimRun runSim(std::vector<std::string> arguments, bool withModule = true) {
    arguments.insert(arguments.begin(), "wenlox-sim");
    if (withModule) arguments.insert(arguments.end(), {"--module", WENLOX_RECORDER_WENLOX_MODULE});
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    std::ostringstream out, err;
    host::clearInterrupt();
    host::CommandWindowCapture window;
    SimRun run;
    run.status = simMain(static_cast<int>(argv.size()), argv.data(), out, err);
    host::clearInterrupt();
    run.out = out.str();
    run.err = err.str();
    run.window = window.text();
    return run;
}

int count(const std::string& text, const std::string& part) {
    int found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

TEST(SimTool, RunsTheModelToItsStopTime) {
    SimRun run = runSim({writeModel("run.json", recorderModel("0.5"))});
    EXPECT_EQ(run.status, kSuccess) << run.err;
    EXPECT_EQ(count(run.window, " outputs "), 6);
    EXPECT_EQ(count(run.window, " terminate"), 1);
    EXPECT_EQ(run.err, "");
}

TEST(SimTool, StopTimeOptionReplacesTheModels) {
    SimRun run = runSim({writeModel("run.json", recorderModel("\"inf\"")), "--stop-time", "0.2"});
    EXPECT_EQ(run.status, kSuccess) << run.err;
    EXPECT_EQ(count(run.window, " outputs "), 3);
}

TEST(SimTool, RepeatedRunsKeepTheModuleLoaded) {
    SimRun run = runSim({writeModel("run.json", recorderModel("0")), "--runs", "2"});
    EXPECT_EQ(run.status, kSuccess) << run.err;
    EXPECT_EQ(count(run.window, " start "), 2);
    std::string second = run.window.substr(run.window.rfind(" start "));
    std::string first = run.window.substr(run.window.find(" start "));
    auto starts = [](const std::string& line) {
        size_t at = line.find("starts=") + 7;
        return std::stoi(line.substr(at));
    };
    EXPECT_EQ(starts(second), starts(first) + 1);
}

TEST(SimTool, CheckRegistersOnly) {
    std::string path = writeModel("check.json", recorderModel("\"inf\""));
    SimRun run = runSim({path, "--check"});
    EXPECT_EQ(run.status, kSuccess) << run.err;
    EXPECT_EQ(run.window, "block 0 (a) sizes\nblock 0 (a) check\n");
    EXPECT_EQ(run.out, path + ": 1 block registered, parameters accepted\n");
}

// A model of the recorder's wenlox layout, one block per entry, each entry's fields
// replacing the block's parameters.
std::string modelWith(const std::vector<nlohmann::json>& changes) {
    nlohmann::json model = nlohmann::json::parse(recorderModel("1"));
    const nlohmann::json block = model["blocks"][0];
    model["blocks"] = nlohmann::json::array();
    for (const nlohmann::json& change : changes) {
        nlohmann::json changed = block;
        changed["parameters"].update(change);
        model["blocks"].push_back(changed);
    }
    return model.dump();
}

// What --check warns about; the check itself still passes.
TEST(SimTool, CheckWarnsAboutValuesThatDoNotDoWhatTheyLookLike) {
    struct Case {
        std::vector<nlohmann::json> blocks;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {{{{"Port", "5050"}}},
         "/blocks/0/parameters/Port: \"5050\" is a text where the block reads a number: it will "
         "read 53, the code of its first character (write the number without quotes)"},
        {{{{"StaticObject", ""}}},
         "/blocks/0/parameters/StaticObject: \"\" is a text where the block reads a number: it "
         "will read 0, as for an empty text (write the number without quotes)"},
        {{{{"ParentName", "carier"}}},
         "/blocks/0/parameters/ParentName: \"carier\" names no object of the model; the object "
         "will have no parent (it is placed in the world)"},
        {{{{"ObjectName", "a"}}, {{"ObjectName", "a"}}},
         "/blocks/1/parameters/ObjectName: \"a\" is also the name of block 0; a ParentName that "
         "names it means block 0"},
        {{{{"SamplePeriod", 2}}},
         "/blocks/0/parameters/SamplePeriod: a period of 2 s is 0.5 updates per second, which the "
         "object record's update rate (a byte of whole updates per second) holds as 0"},
    };
    for (const Case& c : cases) {
        std::string path = writeModel("warned.json", modelWith(c.blocks));
        SimRun run = runSim({path, "--check"});
        EXPECT_EQ(run.status, kSuccess) << run.err;
        EXPECT_EQ(run.err, "wenlox-sim: warning: " + path + ": " + c.warning + "\n");
        EXPECT_THAT(run.out, HasSubstr("registered, parameters accepted"));
    }
    // What looks right draws no warning: a parent that is there, a static object's rate.
    SimRun run = runSim(
        {writeModel("fine.json",
                    modelWith({{{"ObjectName", "p"}},
                               {{"ParentName", "p"}, {"SamplePeriod", 2}, {"StaticObject", 1}}})),
         "--check"});
    EXPECT_EQ(run.status, kSuccess);
    EXPECT_EQ(run.err, "");
}

TEST(SimTool, ErrorStatusExitsWithOne) {
    SimRun run = runSim({writeModel("fail.json", recorderModel("1", "fail-start"))});
    EXPECT_EQ(run.status, kFailure);
    EXPECT_EQ(run.err, "wenlox-sim: block 0 (a): failed in start\n");
    EXPECT_EQ(count(run.window, " terminate"), 1);
}

TEST(SimTool, InterruptionExitsWith130AfterTerminating) {
    SimRun run =
        runSim({writeModel("endless.json", recorderModel("\"inf\"", "interrupt-outputs", 0.3))});
    EXPECT_EQ(run.status, kInterrupted);
    EXPECT_EQ(count(run.window, " outputs "), 4);
    EXPECT_EQ(count(run.window, " terminate"), 1);
}

[[maybe_unused]] std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The real process and its signal handler: Ctrl-C in a run without end.
TEST(SimTool, CtrlCEndsTheRunCleanlyWith130) {
    if (wenlox::test::kWindowsBuild) GTEST_SKIP() << "needs a POSIX shell and signals";
    std::string model = writeModel("ctrl-c.json", recorderModel("\"inf\""));
    std::string out = scratchDirectory() + "/ctrl-c.out",
                status = scratchDirectory() + "/ctrl-c.status";
    // The recorder's first line comes from registration, after main has
    // installed its handler; only then does Ctrl-C arrive.
    std::string command = WENLOX_SIM_TOOL " " + model + " --realtime --module " +
                          WENLOX_RECORDER_WENLOX_MODULE " > " + out +
                          " 2>&1 & sim=$!; waited=0; "
                          "until grep -q ' sizes$' " +
                          out +
                          " || [ $waited -ge 1200 ]; do sleep 0.05; waited=$((waited + 1)); "
                          "done; kill -INT $sim; wait $sim; echo $? > " +
                          status;
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(status), "130\n");
    std::string printed = readFile(out);
    EXPECT_THAT(printed, HasSubstr("block 0 (a) terminate\n"));
    EXPECT_THAT(printed, HasSubstr("wenlox-sim: interrupted after t = "));
}

TEST(SimTool, ModelErrorExitsWithOneAndRunsNothing) {
    std::string path =
        writeModel("broken.json", R"({"stopTime": 1, "blocks": [{"parameters": {}}]})");
    SimRun run = runSim({path});
    EXPECT_EQ(run.status, kFailure);
    EXPECT_THAT(run.err, HasSubstr("wenlox-sim: cannot read model " + path +
                                   ": /blocks/0/parameters: missing parameter"));
    EXPECT_EQ(run.window, "");
}

TEST(SimTool, ParameterCountCheckExitsWithOne) {
    SimRun run = runSim(
        {writeModel("count.json", recorderModel("1", "", 0, R"(, "extraParameters": [1])"))});
    EXPECT_EQ(run.status, kFailure);
    EXPECT_EQ(run.err,
              "wenlox-sim: block 0 (a): the S-function declares 12 dialog parameters but "
              "the model supplies 13\n");
}

TEST(SimTool, ModuleThatDoesNotLoadExitsWithOne) {
    SimRun run = runSim(
        {writeModel("ok.json", recorderModel("1")), "--module", "/nonexistent.mexa64"}, false);
    EXPECT_EQ(run.status, kFailure);
    EXPECT_THAT(run.err, HasSubstr("cannot load MEX module /nonexistent.mexa64"));
}

TEST(SimTool, BadCommandLinesAreUsageErrors) {
    std::string path = writeModel("ok.json", recorderModel("1"));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{path, "--stop-time", "soon"},
          {path, "--stop-time", "-1"},
          {path, "--realtime=0"},
          {path, "--runs", "0"},
          {path, "--port", "0"},
          {path, "--port", "65536"},
          {}}) {
        EXPECT_EQ(runSim(arguments).status, kFailure) << ::testing::PrintToString(arguments);
    }
}

// The parser's messages name the tool, read ranges as people write them, and point a
// factor left without its '=' to the form that works.
TEST(SimTool, CommandLineErrorsSayWhatToWrite) {
    std::string path = writeModel("ok.json", recorderModel("1"));
    const std::string help = "Run wenlox-sim --help for more information.\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    for (const Case& c : {
             Case{{path, "--realtime", "2"},
                  "wenlox-sim: The following argument was not expected: 2\n"
                  "wenlox-sim: --realtime takes its value after '=': --realtime=2\n"},
             Case{{"--realtime", "2", path},
                  "wenlox-sim: The following argument was not expected: " + path +
                      "\n"
                      "wenlox-sim: --realtime takes its value after '=': --realtime=2\n"},
             Case{{path, "--port", "0"}, "wenlox-sim: --port: expected 1 to 65535, not 0\n"},
         }) {
        SimRun run = runSim(c.arguments);
        EXPECT_EQ(run.status, kFailure);
        EXPECT_EQ(run.err, c.message + help);
    }
}

TEST(SimTool, RealtimeTakesAnOptionalFactor) {
    std::string path = writeModel("ok.json", recorderModel("0"));
    EXPECT_EQ(runSim({path, "--realtime"}).status, kSuccess);
    EXPECT_EQ(runSim({path, "--realtime=50"}).status, kSuccess);
}

TEST(SimTool, HelpPointsToTheModelFileSyntax) {
    SimRun run = runSim({"--help"}, false);
    EXPECT_EQ(run.status, kSuccess);
    EXPECT_THAT(run.out, HasSubstr("--realtime"));
    EXPECT_THAT(run.out, HasSubstr("README.md describes it under \"Model files\""));
}

}  // namespace
}  // namespace wenlox::tools::sim
