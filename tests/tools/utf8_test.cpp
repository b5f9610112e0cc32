// The UTF-8 encoder that the formats and the view's feed share.
#include <gtest/gtest.h>

#include <string>

#include "tools/common/Utf8.h"

namespace {

TEST(Utf8, EachCodePointTakesTheShortestForm) {
    struct Row {
        uint32_t codePoint;
        std::string bytes;
    };
    const Row rows[] = {{0x00, std::string(1, '\0')},
                        {0x7F, "\x7F"},
                        {0x80, "\xC2\x80"},
                        {0xFF, "\xC3\xBF"},
                        {0x7FF, "\xDF\xBF"},
                        {0x800, "\xE0\xA0\x80"},
                        {0xFFFD, "\xEF\xBF\xBD"},
                        {0x10000, "\xF0\x90\x80\x80"},
                        {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
    for (const Row& row : rows) {
        std::string out = "a";
        wenlox::tools::appendUtf8(out, row.codePoint);
        EXPECT_EQ(out, "a" + row.bytes) << std::hex << row.codePoint;
        // What it writes is what the repair keeps unchanged.
        EXPECT_EQ(wenlox::tools::toValidUtf8(out), out) << std::hex << row.codePoint;
    }
}

}  // namespace
