// The three output formats on a known stream, escaping of hostile names, and the numbers.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <limits>
#include <sstream>

#include "KnownStream.h"
#include "tools/common/CsvSink.h"
#include "tools/common/FileReceiver.h"
#include "tools/common/JsonLinesSink.h"
#include "tools/common/NumberText.h"
#include "tools/common/SummaryPrinter.h"
#include "tools/common/TextEscape.h"
#include "tools/common/TextSink.h"

using namespace wenlox::test;
using namespace wenlox::tools;

namespace {

template <class Sink>
std::string formatted(const Bytes& stream) {
    std::ostringstream out;
    Sink sink(out);
    std::istringstream input(std::string(stream.begin(), stream.end()));
    receiveStream(input, "known.rec", sink);
    return out.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(OutputFormat, TextShowsEveryRecordWithLearntNames) {
    const std::string geometry = "geometry=[0 0.5 1 1.5 2 2.5 3 3.5 4]";
    EXPECT_EQ(formatted<TextSink>(knownStream()),
              "simulation t=0.000 name=\"demo\" duration=2.500 objects=2\n"
              "object     t=0.000 #0 \"base\" parent=none mesh=\"meshes/box.obj\" " +
                  geometry +
                  " rate=10\n"
                  "object     t=0.000 #1 \"arm\" parent=#0 \"base\" mesh=\"meshes/box.obj\" " +
                  geometry +
                  " rate=10\n"
                  "coordinate t=0.000 #0 \"base\" values=[1.5 2 -0.1 0 0.25 1e-07] "
                  "attributes=[1 0 255]\n"
                  "coordinate t=0.000 #1 \"arm\" values=[1.5 2 -0.1 0 0.25 1e-07] "
                  "attributes=[1 0 255]\n"
                  "coordinate t=0.100 #0 \"base\" values=[2.5 2 -0.1 0 0.25 1e-07] "
                  "attributes=[1 0 255]\n"
                  "coordinate t=0.100 #1 \"arm\" values=[2.5 2 -0.1 0 0.25 1e-07] "
                  "attributes=[1 0 255]\n");
}

TEST(OutputFormat, TextForgetsNamesWithTheConnection) {
    // A second run may number its objects differently: its coordinates must not carry the
    // first run's names.
    std::ostringstream out;
    TextSink sink(out);
    ObjectInitializationData object = knownObject(3, 255, "old");
    CoordinateData coordinate = knownCoordinate(0, 3, 1.0f);
    sink.connectionStarted(1);
    sink.record(object, {});
    sink.connectionStarted(2);
    sink.record(coordinate, {});
    EXPECT_EQ(linesOf(out.str()).back().rfind("coordinate t=0.000 #3 values=", 0), 0u) << out.str();
}

TEST(OutputFormat, JsonLinesCarryTheFieldsInDeclaredOrder) {
    std::vector<std::string> lines = linesOf(formatted<JsonLinesSink>(knownStream()));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(
        lines[0],
        R"({"connection":1,"type":1,"time":0,"simulationName":"demo","duration":2500,"objectCount":2})");
    EXPECT_EQ(
        lines[2],
        R"({"connection":1,"type":2,"time":0,"objectIndex":1,"parentIndex":0,"meshName":"meshes/box.obj",)"
        R"("objectName":"arm","geometry":[0.0,0.5,1.0,1.5,2.0,2.5,3.0,3.5,4.0],"updateRate":10})");
    EXPECT_EQ(lines[6], R"({"connection":1,"type":3,"time":100,"objectIndex":1,)"
                        R"("attributes":[1,0,255],)"
                        R"("values":[2.5,2.0,-0.1,0.0,0.25,1e-07]})");
}

TEST(OutputFormat, JsonLinesNameTheConnectionOfEachRecord) {
    std::ostringstream out;
    JsonLinesSink sink(out);
    CoordinateData coordinate = knownCoordinate(0, 0, 1.0f);
    for (int connection : {3, 12}) {
        sink.connectionStarted(connection);
        sink.record(coordinate, {});
    }
    std::vector<std::string> lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["connection"], 3);
    EXPECT_EQ(nlohmann::json::parse(lines[1])["connection"], 12);
}

TEST(OutputFormat, JsonFloatsReadBackToTheSameBits) {
    const float values[] = {-0.1f, 1e-7f, 3.4028235e38f, 1.4e-45f, -0.0f, 16777217.0f};
    for (float value : values) {
        CoordinateData record = knownCoordinate(0, 0, value);
        nlohmann::json parsed = nlohmann::json::parse(recordAsJson(record));
        float back = parsed["values"][0].get<float>();
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << floatText(value);
    }
}

TEST(OutputFormat, JsonTellsNanAndBothInfinitiesApart) {
    CoordinateData record = knownCoordinate(0, 0, std::numeric_limits<float>::quiet_NaN());
    record.values[1] = -std::numeric_limits<float>::infinity();
    record.values[2] = std::numeric_limits<float>::infinity();
    nlohmann::json parsed = nlohmann::json::parse(recordAsJson(record));
    EXPECT_EQ(parsed["values"][0], "NaN");
    EXPECT_EQ(parsed["values"][1], "-Infinity");
    EXPECT_EQ(parsed["values"][2], "Infinity");
    EXPECT_EQ(parsed["values"][3], 0);
}

TEST(OutputFormat, CsvRowsOfCoordinatesUnderOneHeader) {
    EXPECT_EQ(formatted<CsvSink>(knownStream()),
              std::string(CsvSink::header()) +
                  "\n"
                  "1,0,0,base,1.5,2,-0.1,0,0.25,1e-07,1,0,255\n"
                  "1,0,1,arm,1.5,2,-0.1,0,0.25,1e-07,1,0,255\n"
                  "1,100,0,base,2.5,2,-0.1,0,0.25,1e-07,1,0,255\n"
                  "1,100,1,arm,2.5,2,-0.1,0,0.25,1e-07,1,0,255\n");
}

TEST(OutputFormat, CsvKeepsOneHeaderAcrossConnections) {
    std::ostringstream out;
    CsvSink sink(out);
    CoordinateData coordinate = knownCoordinate(5, 9, 1.0f);
    for (int connection : {1, 2}) {
        sink.connectionStarted(connection);
        sink.record(coordinate, {});
    }
    std::vector<std::string> lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].substr(0, 8), "1,5,9,,1");
    EXPECT_EQ(lines[2].substr(0, 8), "2,5,9,,1");
}

// Names as a hostile or broken sender might put them in a 20-byte field.
struct HostileName {
    const char* label;
    std::string bytes;  // up to 20; fewer are followed by zero bytes
    const char* textForm;
};

class HostileNames : public ::testing::TestWithParam<HostileName> {};

ObjectInitializationData objectNamed(const std::string& bytes) {
    ObjectInitializationData object = knownObject(4, 255, "");
    std::memset(object.objectName, 0, sizeof object.objectName);
    std::memcpy(object.objectName, bytes.data(), bytes.size());
    return object;
}

TEST_P(HostileNames, TextShowsThemEscapedOnOneLine) {
    std::ostringstream out;
    TextSink sink(out);
    ObjectInitializationData object = objectNamed(GetParam().bytes);
    CoordinateData coordinate = knownCoordinate(0, 4, 1.0f);
    sink.record(object, {});
    sink.record(coordinate, {});
    std::vector<std::string> lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        for (char c : line) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << "byte " << int(c);
    }
    EXPECT_NE(lines[0].find(GetParam().textForm), std::string::npos) << lines[0];
}

TEST_P(HostileNames, JsonGivesThemBackByteForByte) {
    ObjectInitializationData object = objectNamed(GetParam().bytes);
    std::string line = recordAsJson(object);
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << "byte " << int(c);
    std::string name = nlohmann::json::parse(line)["objectName"].get<std::string>();
    // Decode the one-byte-per-character mapping back to the field's bytes.
    std::string bytes;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else {
            bytes += static_cast<char>(((c & 0x1f) << 6) | (name[++i] & 0x3f));
        }
    }
    EXPECT_EQ(bytes, GetParam().bytes.substr(0, GetParam().bytes.find('\0')));
}

TEST_P(HostileNames, CsvKeepsItsColumns) {
    std::ostringstream out;
    CsvSink sink(out);
    ObjectInitializationData object = objectNamed(GetParam().bytes);
    CoordinateData coordinate = knownCoordinate(0, 4, 1.0f);
    sink.connectionStarted(1);
    sink.record(object, {});
    sink.record(coordinate, {});
    std::vector<std::string> lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 2u);
    // Count the separators outside quotes, as a CSV reader does.
    int separators = 0;
    bool quoted = false;
    for (char c : lines[1]) {
        EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << "byte " << int(c);
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) ++separators;
    }
    EXPECT_FALSE(quoted);
    EXPECT_EQ(separators, 12) << lines[1];
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNames,
    ::testing::Values(
        HostileName{"terminal_escape", "a\x1b[2J\x1b]0;x\x07z", R"("a\x1b[2J\x1b]0;x\x07z")"},
        HostileName{"line_breaks", "one\ntwo\rthree", R"("one\x0atwo\x0dthree")"},
        HostileName{"quote_and_backslash", "say \"hi\" \\o/", R"("say \"hi\" \\o/")"},
        HostileName{"comma", "x,y", R"("x,y")"},
        HostileName{"high_bytes", "caf\xc3\xa9\xff", R"("caf\xc3\xa9\xff")"},
        HostileName{"no_terminator", "ABCDEFGHIJKLMNOPQRST",
                    R"("ABCDEFGHIJKLMNOPQRST"(unterminated))"},
        HostileName{"bytes_after_terminator", std::string("ok\0\x1b[2J", 7), R"("ok")"}),
    [](const ::testing::TestParamInfo<HostileName>& info) {
        return std::string(info.param.label);
    });

// A name a spreadsheet would run as a formula gets a leading apostrophe; one
// that only holds such a character later is left as it is, and a leading tab
// is already an escape that starts with a backslash.
TEST(OutputFormat, CsvNamesNeverStartAFormula) {
    struct Row {
        std::string name;
        std::string cell;
    };
    const Row rows[] = {
        {"=1+1", "'=1+1"},   {"+1", "'+1"},  {"-1", "'-1"},         {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "\\x09=1"}, {"a=b", "a=b"}, {"=1,2", "\"'=1,2\""}, {"", ""}};
    for (const Row& row : rows) {
        std::ostringstream out;
        CsvSink sink(out);
        sink.connectionStarted(1);
        sink.record(objectNamed(row.name), {});
        sink.record(knownCoordinate(0, 4, 1.0f), {});
        std::vector<std::string> lines = linesOf(out.str());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].substr(0, 6 + row.cell.size() + 1), "1,0,4," + row.cell + ",")
            << row.name;
    }
}

TEST(NumberText, SecondsAreExactMilliseconds) {
    const std::pair<int64_t, const char*> cases[] = {{0, "0.000"},
                                                     {1, "0.001"},
                                                     {999, "0.999"},
                                                     {1000, "1.000"},
                                                     {-1, "-0.001"},
                                                     {-1500, "-1.500"},
                                                     {INT32_MAX, "2147483.647"},
                                                     {INT32_MIN, "-2147483.648"}};
    for (const auto& [milliseconds, text] : cases) EXPECT_EQ(secondsText(milliseconds), text);
}

TEST(NumberText, FloatsInTheirShortestForm) {
    const std::pair<float, const char*> cases[] = {
        {0.1f, "0.1"},
        {-1.0f, "-1"},
        {1e-7f, "1e-07"},
        {16777216.0f, "16777216"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(floatText(value), text);
}

TEST(Summary, CountsTimesAndBytesOfAKnownStream) {
    ConnectionSummary summary;
    {
        const Bytes stream = knownStream();
        std::istringstream input(std::string(stream.begin(), stream.end()));
        std::ostringstream out;
        SummaryPrinter printer(out);
        summary = receiveStream(input, "known.rec", printer);
    }
    EXPECT_EQ(summaryText(summary),
              "known.rec: end of the recording\n"
              "  records: 1 simulation, 2 object, 4 coordinate (7 in all), 532 bytes\n"
              "  simulated time: 0.000 s to 0.100 s\n");
}

TEST(Summary, SimulatedTimeSpansTheSmallestToTheLargestStamp) {
    Bytes stream;
    for (int32_t time : {300, -20, 1200, 40}) {
        CoordinateData coordinate = knownCoordinate(time, 0, 1.0f);
        append(stream, coordinate);
    }
    std::istringstream input(std::string(stream.begin(), stream.end()));
    SummaryPrinter printer(std::cout);
    ConnectionSummary summary = receiveStream(input, "x", printer);
    EXPECT_EQ(summary.firstTimeMs, -20);
    EXPECT_EQ(summary.lastTimeMs, 1200);
}

TEST(Summary, RatePerWallSecond) {
    ConnectionSummary summary;
    summary.connectionNumber = 3;
    summary.coordinateRecords = 150;
    summary.bytes = 6000;
    summary.wallSeconds = 2.0;
    EXPECT_EQ(summaryText(summary),
              "connection 3: the sender closed the connection\n"
              "  records: 0 simulation, 0 object, 150 coordinate (150 in all), 6000 bytes\n"
              "  simulated time: none (no coordinate records); wall time 2.000 s, 75.0 "
              "records/s\n");
}

}  // namespace
