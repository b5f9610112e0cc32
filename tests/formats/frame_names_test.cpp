// The frame names of a run's objects: unique, never the world's, stable once given.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/formats/FrameNames.h"

namespace wenlox::test {

namespace formats = wenlox::tools::formats;
namespace {

struct NamingCase {
    const char* what;
    std::vector<std::pair<int, std::string>> objects;  // index, object name, in announce order
    std::vector<std::string> frames;
};

class FrameNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(FrameNaming, GivesEachObjectAUniqueFrame) {
    formats::FrameNames names;
    std::vector<std::string> frames;
    for (const auto& [index, name] : GetParam().objects)
        frames.push_back(names.assign(static_cast<uint8_t>(index), name));
    EXPECT_EQ(frames, GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, FrameNaming,
    ::testing::Values(
        NamingCase{"distinct names stay", {{0, "base"}, {1, "arm"}}, {"base", "arm"}},
        NamingCase{"a repeat takes its index",
                   {{0, "arm"}, {1, "arm"}, {2, "arm"}},
                   {"arm", "arm#1", "arm#2"}},
        NamingCase{"empty is the index alone", {{0, ""}, {5, ""}}, {"#0", "#5"}},
        NamingCase{"the world is taken", {{3, "world"}}, {"world#3"}},
        NamingCase{"a suffixed name already held",
                   {{0, "a#1"}, {1, "a"}, {2, "a"}, {7, "a#1"}},
                   {"a#1", "a", "a#2", "a#1#7"}},
        NamingCase{"announcing again renames", {{0, "x"}, {0, "y"}, {1, "x"}}, {"x", "y", "x"}}),
    [](const ::testing::TestParamInfo<NamingCase>& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(FrameNames, ClearFreesEveryName) {
    formats::FrameNames names;
    names.assign(0, "a");
    names.clear();
    EXPECT_FALSE(names.frameOf(0));
    EXPECT_EQ(names.assign(1, "a"), "a");
}

}  // namespace
}  // namespace wenlox::test
