// The records as the browser reads them: valid UTF-8 and JSON whatever the
// bytes of a name or the bits of a float.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "RecordBuilders.h"
#include "tools/common/Utf8.h"
#include "tools/view/FeedJson.h"

namespace tools = wenlox::tools;
namespace view = wenlox::tools::view;

namespace {

using nlohmann::json;
using wenlox::tools::toValidUtf8;

struct Utf8Case {
    const char* label;
    std::string bytes;
    std::string expected;
};

class Utf8Repair : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Repair, YieldsTheExpectedText) {
    EXPECT_EQ(toValidUtf8(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Utf8Repair,
    ::testing::Values(
        Utf8Case{"ascii", "arm_1", "arm_1"},
        Utf8Case{"valid two-byte UTF-8 kept", "Gr\xC3\xBC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F"},
        Utf8Case{"valid four-byte UTF-8 kept", "\xF0\x9F\x9A\x80", "\xF0\x9F\x9A\x80"},
        Utf8Case{"Latin-1 e acute", "caf\xE9", "caf\xC3\xA9"},
        Utf8Case{"Latin-1 at the very end after a lead byte", "a\xC3", "a\xC3\x83"},
        Utf8Case{"C1 byte becomes replacement", "x\x85y", "x\xEF\xBF\xBDy"},
        Utf8Case{"lone continuation byte", "\x80", "\xEF\xBF\xBD"},
        Utf8Case{"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        Utf8Case{"encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xEF\xBF\xBD"},
        Utf8Case{"past U+10FFFF", "\xF4\x90\x80\x80",
                 "\xC3\xB4\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        Utf8Case{"truncated three-byte sequence", "\xE2\x82", "\xC3\xA2\xEF\xBF\xBD"}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) {
        std::string name = info.param.label;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

json initOf(const ObjectInitializationData& object) {
    std::map<int, tools::ObjectInfo> objects;
    objects[object.objectIndex] = std::get<tools::ObjectInfo>(wenlox::test::eventOf(object));
    return json::parse(view::initMessage(std::nullopt, objects, {}));
}

json frameOf(const CoordinateData& record) {
    auto sample = std::get<tools::CoordinateSample>(wenlox::test::eventOf(record));
    return json::parse(view::frameMessage(7, record.time, {sample}));
}

TEST(FeedNames, TextStopsAtTheFirstZeroByteOrTheFieldEnd) {
    ObjectInitializationData padded = wenlox::test::objectRecord(0, "ab");
    std::memcpy(padded.objectName + 3, "junk", 4);  // after the terminator: never shown
    EXPECT_EQ(initOf(padded)["objects"][0]["name"], "ab");

    ObjectInitializationData full = wenlox::test::objectRecord(0, "");
    std::memset(full.objectName, 'n', sizeof full.objectName);  // no terminator at all
    EXPECT_EQ(initOf(full)["objects"][0]["name"], std::string(20, 'n'));
}

TEST(FeedNames, QuotesControlsAndInvalidBytesStayOneValidString) {
    ObjectInitializationData hostile = wenlox::test::objectRecord(0, "");
    const char name[] = "\"<b>\\\n\x01\xFF";
    std::memcpy(hostile.objectName, name, sizeof name);
    std::string text = view::initMessage(
        std::nullopt, {{0, std::get<tools::ObjectInfo>(wenlox::test::eventOf(hostile))}}, {});
    EXPECT_NE(text.find("\\u0001"), std::string::npos) << text;
    EXPECT_EQ(json::parse(text)["objects"][0]["name"], "\"<b>\\\n\x01\xC3\xBF");
}

TEST(FeedNumbers, NonFiniteValuesTravelAsNull) {
    CoordinateData record = wenlox::test::coordinateRecord(5, 1, {std::nanf("")});
    record.values[1] = std::numeric_limits<float>::infinity();
    record.values[2] = -std::numeric_limits<float>::infinity();
    json values = frameOf(record)["objects"][0]["values"];
    EXPECT_TRUE(values[0].is_null());
    EXPECT_TRUE(values[1].is_null());
    EXPECT_TRUE(values[2].is_null());
    EXPECT_EQ(values[3], 0.0);
}

TEST(FeedNumbers, ExtremesAndNegativeZeroReadBackToTheSameFloat) {
    const float cases[] = {-0.0f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, 0.1f};
    CoordinateData record = wenlox::test::coordinateRecord(INT32_MIN, 255, {0.0f});
    std::memcpy(record.values, cases, sizeof cases);
    record.attributes[0] = 255;
    json frame = frameOf(record);
    json values = frame["objects"][0]["values"];
    for (int i = 0; i < 6; ++i) {
        float back = values[i].get<float>();
        EXPECT_EQ(std::memcmp(&back, &cases[i], sizeof back), 0)
            << "value " << i << ": " << values[i];
    }
    EXPECT_TRUE(std::signbit(values[0].get<double>()));
    EXPECT_EQ(frame["time"], INT32_MIN);
    EXPECT_EQ(frame["objects"][0]["index"], 255);
    EXPECT_EQ(frame["objects"][0]["attributes"], json::array({255, 0, 0}));
    // The shortest form, not the widened double.
    EXPECT_NE(
        view::frameMessage(0, 0, {std::get<tools::CoordinateSample>(wenlox::test::eventOf(record))})
            .find("0.1]"),
        std::string::npos);
}

TEST(FeedMessages, InitNamesNoParentAsNullAndCarriesTheMeshUrl) {
    SimInitializationData sim = wenlox::test::simulationRecord("demo", 2);
    std::map<int, tools::ObjectInfo> objects;
    objects[0] =
        std::get<tools::ObjectInfo>(wenlox::test::eventOf(wenlox::test::objectRecord(0, "base")));
    objects[1] = std::get<tools::ObjectInfo>(
        wenlox::test::eventOf(wenlox::test::objectRecord(1, "arm", 0, "arm.stl")));
    json init =
        json::parse(view::initMessage(std::get<tools::SimulationInfo>(wenlox::test::eventOf(sim)),
                                      objects, {{1, "/mesh/arm.stl"}}));
    EXPECT_EQ(init["simulation"]["name"], "demo");
    EXPECT_EQ(init["simulation"]["objectCount"], 2);
    EXPECT_TRUE(init["objects"][0]["parent"].is_null());
    EXPECT_TRUE(init["objects"][0]["meshUrl"].is_null());
    EXPECT_EQ(init["objects"][1]["parent"], 0);
    EXPECT_EQ(init["objects"][1]["meshUrl"], "/mesh/arm.stl");
    EXPECT_EQ(init["objects"][1]["mesh"], "arm.stl");
}

TEST(FeedMessages, HelloSaysVersionAndMode) {
    json live = json::parse(view::helloMessage(view::FeedMode::live, "42"));
    EXPECT_EQ(live["type"], "hello");
    EXPECT_EQ(live["version"], view::kFeedVersion);
    EXPECT_EQ(live["mode"], "live");
    EXPECT_EQ(live["instance"], "42");
    EXPECT_EQ(json::parse(view::helloMessage(view::FeedMode::replay, "42"))["mode"], "replay");
    EXPECT_EQ(live["meshes"], true);
    EXPECT_EQ(json::parse(view::helloMessage(view::FeedMode::live, "42", false))["meshes"], false);
}

}  // namespace
