// wenlox-convert: both directions, what it refuses, and a damaged input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "FormatFixtures.h"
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
             Case{{path("a.rec"), path("b.rec")},
                  1,
                  "wenlox-convert: IN and OUT are of the same kind; one of them must be .mcap and "
                  "the other .rec\n"},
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
    write(path("fake.mcap"), "plain text");
    EXPECT_EQ(run({path("fake.mcap"), path("fake.rec")}), 1);
    EXPECT_EQ(err.str(), "wenlox-convert: cannot read recording " + path("fake.mcap") +
                             ": it does not start with the MCAP magic\n");
}

}  // namespace
}  // namespace wenlox::test
