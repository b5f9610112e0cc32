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

}  // namespace
}  // namespace wenlox::test
