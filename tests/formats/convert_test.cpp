// wenlox-convert: both directions, what it refuses, and a damaged input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include "FormatFixtures.h"
#include "McapWalk.h"
#include "tools/convert/ConvertCommand.h"

namespace wenlox::test {
namespace {

namespace fs = std::filesystem;

class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() /
            ("wenlox-convert-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string path(const std::string& name) const { return (folder / name).string(); }
    static void write(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    int run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "wenlox-convert");
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        out.str("");
        err.str("");
        tools::ConvertOptions options;
        if (auto status = tools::parseConvertCommandLine(static_cast<int>(argv.size()), argv.data(),
                                                         options, out, err))
            return *status;
        return tools::runConvert(options, out, err);
    }

    fs::path folder;
    std::ostringstream out, err;
};

TEST_F(ConvertTest, RecToMcapAndBackIsByteForByte) {
    const std::string stream = joined(runMessages(2, 5));
    write(path("run.rec"), stream);
    ASSERT_EQ(run({path("run.rec"), path("run.mcap")}), 0) << err.str();
    EXPECT_EQ(out.str(),
              "converted 13 messages from " + path("run.rec") + " to " + path("run.mcap") + "\n");
    ASSERT_EQ(run({path("run.mcap"), path("back.rec"), "--compression", "none"}), 0) << err.str();
    EXPECT_EQ(read(path("back.rec")), stream);
}

TEST_F(ConvertTest, RecThatEndsInsideAMessageConvertsTheWholeOnes) {
    const std::string stream = joined(runMessages(1, 2));
    write(path("cut.rec"), stream.substr(0, stream.size() - 3));
    EXPECT_EQ(run({path("cut.rec"), path("cut.mcap")}), 2);
    EXPECT_EQ(err.str(), "wenlox-convert: " + path("cut.rec") +
                             ": 37 bytes of a message cut short were left out\n");
    ASSERT_EQ(run({path("cut.mcap"), path("cut-back.rec")}), 0) << err.str();
    EXPECT_EQ(read(path("cut-back.rec")), stream.substr(0, stream.size() - 40));
}

TEST_F(ConvertTest, McapCutOffConvertsItsWholeChunksAndSaysSo) {
    write(path("run.rec"), joined(runMessages(2, 50)));
    ASSERT_EQ(run({path("run.rec"), path("run.mcap"), "--chunk-bytes", "1000"}), 0) << err.str();
    std::string file = read(path("run.mcap"));
    write(path("cut.mcap"), file.substr(0, file.size() / 2));
    EXPECT_EQ(run({path("cut.mcap"), path("cut.rec")}), 2);
    EXPECT_EQ(err.str(), "wenlox-convert: " + path("cut.mcap") +
                             ": the file is cut off; every whole chunk was converted\n");
    std::string back = read(path("cut.rec"));
    EXPECT_GT(back.size(), 0u);
    EXPECT_EQ(back, read(path("run.rec")).substr(0, back.size()));
}

TEST_F(ConvertTest, RefusesWhatItCannotConvert) {
    write(path("a.rec"), "");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    for (const Case& c : {
             Case{{path("a.rec"), path("b.rec")}, 0, ""},
             Case{{path("a.rec"), path("b.txt")},
                  1,
                  "wenlox-convert: OUT must end in .mcap or .rec, not " + path("b.txt") + "\n"},
             Case{{path("none.rec"), path("b.mcap")},
                  1,
                  "wenlox-convert: cannot open recording " + path("none.rec") +
                      ": No such file or directory\n"},
             Case{{path("a.rec"), path("b.mcap")}, 0, ""},
             Case{{path("a.rec"), path("c.mcap"), "--angle-order", "XXY"}, 1, ""},
             Case{{path("a.rec")}, 1, "wenlox-convert: OUT is required (or --summary)\n"},
             Case{{path("a.rec"), path("b.mcap"), "--chunk-bytes", "0"},
                  1,
                  "wenlox-convert: --chunk-bytes: expected a whole number of at least 1, not 0\n"
                  "Run wenlox-convert --help for more information.\n"},
             Case{{path("a.rec"), path("b.mcap"), "--summary"},
                  1,
                  "wenlox-convert: --summary takes no OUT\n"},
             Case{{path("a.rec"), path("b.mcap"), "--from", "2", "--to", "1"},
                  1,
                  "wenlox-convert: --from 2 is after --to 1\n"},
         }) {
        EXPECT_EQ(run(c.arguments), c.status) << err.str();
        if (!c.message.empty()) {
            EXPECT_EQ(err.str(), c.message);
        }
    }
}

// An IN that is no recording is refused by what it looks like, and nothing is written.
TEST_F(ConvertTest, RefusesAnInputThatIsNoRecordingBeforeWriting) {
    struct Case {
        std::string name, bytes, look;
    };
    for (const Case& c : {
             Case{"demo.json", "{\"stopTime\": 5, \"blocks\": []}",
                  "starts with '{': a model file? run it with wenlox-sim"},
             Case{"fake.mcap", "plain text",
                  "starts with 'p': a text? a recording starts with a record type byte"},
             Case{"noise.rec", std::string("\xff\x01", 2),
                  "starts with the byte 0xff, which is no record type: no recording of the "
                  "stream"},
         }) {
        write(path(c.name), c.bytes);
        EXPECT_EQ(run({path(c.name), path("x.mcap")}), 1);
        EXPECT_EQ(err.str(),
                  "wenlox-convert: cannot read recording " + path(c.name) + ": " + c.look + "\n");
        EXPECT_FALSE(fs::exists(path("x.mcap")));
        EXPECT_FALSE(fs::exists(path("x.mcap.partial")));
    }
}

// Ctrl-C during a conversion: "interrupted", status 130, and no OUT, partial or old.
TEST_F(ConvertTest, InterruptedConversionLeavesNoOut) {
    write(path("run.rec"), joined(runMessages(2, 2000)));
    ASSERT_EQ(run({path("run.rec"), path("run.mcap")}), 0) << err.str();
    write(path("old.rec"), "what was there");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"run.rec", "cut.mcap"},
                                   {"run.mcap", "cut.rec"},
                                   {"run.mcap", "old.rec"}}) {
        tools::ConvertOptions options;
        options.inputPath = path(from);
        options.outputPath = path(to);
        int looks = 0;
        err.str("");
        EXPECT_EQ(tools::runConvert(options, out, err, [&] { return ++looks > 1; }), 130);
        EXPECT_EQ(err.str(), "wenlox-convert: interrupted; " + path(to) + " was not written\n");
        EXPECT_FALSE(fs::exists(path(to) + ".partial"));
        if (to == "old.rec")
            EXPECT_EQ(read(path(to)), "what was there");
        else
            EXPECT_FALSE(fs::exists(path(to)));
    }
}

// The chunks' compression ("" for none) and their count in a .mcap file.
std::vector<std::string> chunkCompressions(const std::string& file) {
    std::vector<std::string> compressions;
    for (const WalkedRecord& chunk : recordsOf(walk(file), 0x06)) {
        const std::size_t length = littleEndian(chunk.content, 28, 4);
        compressions.push_back(chunk.content.substr(32, length));
    }
    return compressions;
}

TEST_F(ConvertTest, McapToMcapReencodesItsChunks) {
    const std::string stream = joined(runMessages(2, 200));
    write(path("run.rec"), stream);
    ASSERT_EQ(run({path("run.rec"), path("run.mcap"), "--chunk-bytes", "100000"}), 0) << err.str();
    const std::vector<std::string> before = chunkCompressions(read(path("run.mcap")));
    for (const std::string& compression : before)
        EXPECT_EQ(compression, formats::zstdAvailable() ? "zstd" : "");

    ASSERT_EQ(run({path("run.mcap"), path("small.mcap"), "--compression", "none", "--chunk-bytes",
                   "2000"}),
              0)
        << err.str();
    const std::vector<std::string> after = chunkCompressions(read(path("small.mcap")));
    EXPECT_GT(after.size(), before.size() + 2);
    for (const std::string& compression : after) EXPECT_EQ(compression, "");
    ASSERT_EQ(run({path("small.mcap"), path("back.rec")}), 0) << err.str();
    EXPECT_EQ(read(path("back.rec")), stream);
}

// The summary of a .rec and of the same run as a .mcap: the simulation, the objects, the
// time range and the counts, and the .mcap file's chunks.
TEST_F(ConvertTest, SummaryTellsWhatARecordingHolds) {
    write(path("run.rec"), joined(runMessages(2, 5)));
    ASSERT_EQ(run({path("run.rec"), path("run.mcap"), "--compression", "none"}), 0) << err.str();
    const std::string holds =
        "simulation: \"run\", 2 objects, 2 s\n"
        "objects:\n"
        "  index  name                parent                    mesh                          "
        "rate\n"
        "  0      object0             -                         -                             "
        "50/s\n"
        "  1      object1             0 (object0)               -                             "
        "50/s\n"
        "time: 0 s to 0.08 s\n"
        "records: 1 simulation, 2 object, 10 coordinate (13 in all), 772 bytes\n";
    ASSERT_EQ(run({path("run.rec"), "--summary"}), 0) << err.str();
    EXPECT_EQ(out.str(), path("run.rec") + ": a .rec recording (the stream's own bytes)\n" + holds);
    ASSERT_EQ(run({path("run.mcap"), "--summary"}), 0) << err.str();
    const std::string mcapLine = out.str().substr(0, out.str().find('\n') + 1);
    EXPECT_EQ(
        mcapLine.rfind(path("run.mcap") + ": a .mcap recording: 1 chunk, compression none, ", 0),
        0u)
        << mcapLine;
    EXPECT_EQ(out.str().substr(mcapLine.size()), holds);
}

// A run of a static object (index 0, its one pose at t = 0) and a moving one (index 1, a pose
// every 20 ms up to 980 ms): the simulation and object records first, then the poses.
std::vector<std::string> staticAndMovingRun() {
    std::vector<std::string> messages{messageOf(simulationRecord("run", 2)),
                                      messageOf(objectRecord(0, "ground")),
                                      messageOf(objectRecord(1, "carrier"))};
    messages.push_back(messageOf(coordinateRecord(0, 0, {1.0f, 2.0f, 3.0f})));
    for (int32_t time = 0; time < 1000; time += 20)
        messages.push_back(messageOf(coordinateRecord(time, 1, {0.01f * time, 0.0f, 0.0f})));
    return messages;
}

// The poses of staticAndMovingRun() at `poses` (0: the static one), after its simulation
// and objects.
std::string runWith(const std::vector<std::string>& messages, const std::vector<int>& poses) {
    std::string kept = joined({messages.begin(), messages.begin() + 3});
    for (int pose : poses) kept += messages[3 + pose];
    return kept;
}

// The poses of the moving object from `fromMs` to `toMs` (ms), as indices for runWith.
std::vector<int> moving(int32_t fromMs, int32_t toMs) {
    std::vector<int> poses;
    for (int32_t time = fromMs; time <= toMs; time += 20) poses.push_back(1 + time / 20);
    return poses;
}

std::size_t messageCount(const std::string& stream) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < stream.size(); ++count)
        at += static_cast<std::size_t>(wire::messageLength(static_cast<unsigned char>(stream[at])));
    return count;
}

std::vector<int> operator+(std::vector<int> first, const std::vector<int>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// --from and --to keep the coordinate records of a time range, every simulation and object
// record, and each object's last pose from before --from, just before the range, so that a
// static object is not lost: a whole shorter run in which every object is where it was at
// T, the same in either format, and summarised as what the cut holds.
TEST_F(ConvertTest, TimeRangeKeepsAWholeShorterRun) {
    const std::vector<std::string> messages = staticAndMovingRun();
    const std::string whole = joined(messages);
    const struct {
        const char* label;
        std::string stream;
        std::vector<std::string> range;
        std::string kept;
    } cases[] = {
        {"from the middle to later",
         whole,
         {"--from", "0.2", "--to", "0.4"},
         runWith(messages, std::vector<int>{0} + moving(180, 400))},
        {"from on a pose",
         whole,
         {"--from", "0.9"},
         runWith(messages, std::vector<int>{0} + moving(880, 980))},
        {"from between two poses",
         whole,
         {"--from", "0.21"},
         runWith(messages, std::vector<int>{0} + moving(200, 980))},
        {"to only",
         whole,
         {"--to", "0.1"},
         runWith(messages, std::vector<int>{0} + moving(0, 100))},
        {"from after the end",
         whole,
         {"--from", "5"},
         runWith(messages, std::vector<int>{0} + moving(980, 980))},
        {"nothing between from and to",
         whole,
         {"--from", "0.501", "--to", "0.505"},
         runWith(messages, std::vector<int>{0} + moving(500, 500))},
        {"two runs, each its own poses",
         whole + whole,
         {"--from", "0.5"},
         runWith(messages, std::vector<int>{0} + moving(480, 980)) +
             runWith(messages, std::vector<int>{0} + moving(480, 980))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        write(path("run.rec"), c.stream);
        std::vector<std::string> arguments{path("run.rec"), path("cut.rec")};
        arguments.insert(arguments.end(), c.range.begin(), c.range.end());
        ASSERT_EQ(run(arguments), 0) << err.str();
        EXPECT_EQ(out.str(), "converted " + std::to_string(messageCount(c.kept)) +
                                 " messages from " + path("run.rec") + " to " + path("cut.rec") +
                                 "\n");
        EXPECT_EQ(read(path("cut.rec")), c.kept);
        arguments[1] = path("cut.mcap");
        ASSERT_EQ(run(arguments), 0) << err.str();
        ASSERT_EQ(run({path("cut.mcap"), path("back.rec")}), 0) << err.str();
        EXPECT_EQ(read(path("back.rec")), c.kept);

        arguments[1] = "--summary";
        ASSERT_EQ(run(arguments), 0) << err.str();
        const std::string cutSummary = out.str();
        ASSERT_EQ(run({path("cut.rec"), "--summary"}), 0) << err.str();
        EXPECT_EQ(cutSummary.substr(cutSummary.find('\n')), out.str().substr(out.str().find('\n')));
    }
}

}  // namespace
}  // namespace wenlox::test
