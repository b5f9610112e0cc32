#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/ScratchDirectory.h"
#include "tools/common/ToolError.h"
#include "tools/sim/ModelFile.h"
#include "tools/sim/ModelValues.h"
#include "tools/sim/WenloxBlock.h"

namespace wenlox::tools::sim {
namespace {

using host::Model;
using wenlox::test::scratchDirectory;

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A valid block; REPLACE marks where a case puts its own fields.
std::string blockWith(const std::string& parameterOverrides,
                      const std::string& inputs = "[0, 0, 0, 0, 0, 0, 0, 0, 0]",
                      const std::string& extra = "") {
    return R"({"parameters": {"SamplePeriod": 0.1, "HostAddress": "127.0.0.1", "Port": 5000,
      "MeshName": "cube", "ObjectName": "box", "ObjectValues6": [1, 2, 3, 4, 5, 6],
      "ObjectValues3": [7, 8, 9], "SimulationName": "sim", "ParentName": "",
      "StaticObject": 0)" +
           parameterOverrides + "}, \"inputs\": " + inputs + extra + "}";
}

std::string modelWith(const std::string& block, const std::string& top = "\"stopTime\": 10") {
    return "{" + top + ", \"blocks\": [" + block + "]}";
}

// A model, or the error that reading it threw.
struct Parsed {
    bool ok = false;
    Model model;
    std::string error;
};

template <typename Read>
Parsed attempt(Read read) {
    Parsed parsed;
    try {
        parsed.model = read();
        parsed.ok = true;
    } catch (const ToolError& error) {
        parsed.error = error.what();
    }
    return parsed;
}

Parsed parse(const std::string& text, const std::string& directory = ".") {
    return attempt([&] { return parseModel(text, "m.json", directory); });
}

Parsed load(const std::string& path) {
    return attempt([&] { return loadModelFile(path); });
}

const Parameter& parameter(const Model& model, const char* name) {
    return model.blocks[0].parameters[wenloxParameterPosition(name)];
}

TEST(ModelFile, ReadsBlocksInTheHostsParameterOrder) {
    Parsed result = parse(modelWith(blockWith("")));
    ASSERT_TRUE(result.ok) << result.error;
    const Model& model = result.model;
    EXPECT_EQ(model.stopTime, 10);
    ASSERT_EQ(model.blocks.size(), 1u);
    EXPECT_EQ(model.blocks[0].name, "box");
    ASSERT_EQ(model.blocks[0].parameters.size(), 12u);
    EXPECT_EQ(parameter(model, "ObjectValues3").value.real, (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(parameter(model, "MeshName").value.classId, mxCHAR_CLASS);
    EXPECT_EQ(parameter(model, "BlockCounter").shared, "BlockCounter");
    EXPECT_EQ(parameter(model, "BlockIndex").value.real, std::vector<double>{0});
    EXPECT_EQ(model.blocks[0].inputs.size(), 9u);
}

struct ValueCase {
    const char* name;
    const char* json;
    mxClassID classId;
    std::vector<size_t> dims;
    std::vector<double> real;
    std::vector<double> imag;
    bool sparse;
};

class ParameterValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ParameterValueTest, BecomesTheArrayItDescribes) {
    const ValueCase& c = GetParam();
    Parsed result = parse(modelWith(blockWith(std::string(", \"SamplePeriod\": ") + c.json)));
    ASSERT_TRUE(result.ok) << result.error;
    const ArrayValue& value = parameter(result.model, "SamplePeriod").value;
    EXPECT_EQ(value.classId, c.classId);
    EXPECT_EQ(value.dims, c.dims);
    EXPECT_EQ(value.real, c.real);
    EXPECT_EQ(value.imag, c.imag);
    EXPECT_EQ(value.sparse, c.sparse);
}

INSTANTIATE_TEST_SUITE_P(
    ModelFile, ParameterValueTest,
    ::testing::Values(
        ValueCase{"Number", "0.5", mxDOUBLE_CLASS, {1, 1}, {0.5}, {}, false},
        ValueCase{"Row", "[1, 2]", mxDOUBLE_CLASS, {1, 2}, {1, 2}, {}, false},
        ValueCase{"MatrixColumnMajor",
                  "[[1, 2], [3, 4]]",
                  mxDOUBLE_CLASS,
                  {2, 2},
                  {1, 3, 2, 4},
                  {},
                  false},
        ValueCase{"EmptyList", "[]", mxDOUBLE_CLASS, {0, 0}, {}, {}, false},
        ValueCase{"Boolean", "true", mxLOGICAL_CLASS, {1, 1}, {1}, {}, false},
        ValueCase{"IntegerClass",
                  R"({"class": "int32", "value": [1]})",
                  mxINT32_CLASS,
                  {1, 1},
                  {1},
                  {},
                  false},
        ValueCase{"Complex", R"({"real": 1, "imag": 2})", mxDOUBLE_CLASS, {1, 1}, {1}, {2}, false},
        ValueCase{
            "Sparse", R"({"sparse": [1, 0, 2]})", mxDOUBLE_CLASS, {1, 3}, {1, 0, 2}, {}, true},
        ValueCase{"EmptyOfClass", R"({"empty": "single"})", mxSINGLE_CLASS, {0, 0}, {}, {}, false}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

TEST(ModelFile, StopTimeInfinity) {
    Parsed result = parse(modelWith(blockWith(""), "\"stopTime\": \"inf\""));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(std::isinf(result.model.stopTime));
}

TEST(ModelFile, OverridesTheCounterAndSharesArraysByName) {
    Parsed result = parse(modelWith(
        blockWith(
            R"(, "BlockCounter": {"shared": "counter"}, "BlockIndex": {"class": "int8", "value": 3})"),
        R"("stopTime": 1, "shared": {"counter": 5})"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(parameter(result.model, "BlockCounter").shared, "counter");
    EXPECT_EQ(result.model.sharedArrays.at("counter").real, std::vector<double>{5});
    EXPECT_EQ(parameter(result.model, "BlockIndex").value.classId, mxINT8_CLASS);
}

TEST(ModelFile, ExtraParametersFollowTheTwelve) {
    Parsed result = parse(modelWith(blockWith("", "[]", R"(, "extraParameters": [1, "x"])")));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.model.blocks[0].parameters.size(), 14u);
}

TEST(ModelFile, SourcesOfEveryKind) {
    Parsed result = parse(modelWith(blockWith("", R"([
        4, {"constant": 2}, {"clock": {}}, {"ramp": {"slope": 2, "start": 1, "initial": 3}},
        {"step": {"time": 2, "before": 1, "after": 5}},
        {"sine": {"amplitude": 2, "frequency": 3, "phase": 0.5, "bias": 1}},
        {"table": {"time": [0, 1], "value": [5, 6]}}])")));
    ASSERT_TRUE(result.ok) << result.error;
    const std::vector<Source>& inputs = result.model.blocks[0].inputs;
    ASSERT_EQ(inputs.size(), 7u);
    std::vector<double> at2;
    for (const Source& source : inputs) at2.push_back(source.at(2));
    EXPECT_THAT(at2, ElementsAre(4, 2, 2, 5, 5, 2 * std::sin(6.5) + 1, 6));
}

TEST(ModelFile, TableFromCsvBesideTheModel) {
    std::string directory = scratchDirectory();
    std::ofstream(directory + "/samples.csv") << "time,value\n0,1.5\n# a comment\n2,2.5\r\n";
    Parsed result =
        parse(modelWith(blockWith("", R"([{"table": {"csv": "samples.csv"}}])")), directory);
    ASSERT_TRUE(result.ok) << result.error;
    const Source& table = result.model.blocks[0].inputs[0];
    EXPECT_THAT(table.times, ElementsAre(0, 2));
    EXPECT_THAT(table.values, ElementsAre(1.5, 2.5));
}

struct ErrorCase {
    const char* name;
    std::string text;
    std::string error;
};

class ModelFileErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ModelFileErrorTest, NamesTheFileThePlaceAndWhatWasExpected) {
    Parsed result = parse(GetParam().text);
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error, HasSubstr(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    ModelFile, ModelFileErrorTest,
    ::testing::Values(
        ErrorCase{"Syntax", "{\n  \"stopTime\": 1,\n  ]", "m.json:3:3: syntax error"},
        ErrorCase{"MissingStopTime", "{\"blocks\": []}", "m.json: /: missing \"stopTime\""},
        ErrorCase{"StopTimeWrongType", modelWith(blockWith(""), "\"stopTime\": true"),
                  "m.json: /stopTime: expected a number or \"inf\""},
        ErrorCase{"NegativeStopTime", modelWith(blockWith(""), "\"stopTime\": -1"),
                  "m.json: /stopTime: expected a stop time of 0 or more"},
        ErrorCase{"UnknownTopLevelField", modelWith(blockWith(""), "\"stopTime\": 1, \"stop\": 2"),
                  "m.json: /stop: unknown field \"stop\""},
        ErrorCase{
            "MissingParameter",
            R"({"stopTime": 1, "blocks": [{"parameters": {"SamplePeriod": 0.1}, "inputs": []}]})",
            "m.json: /blocks/0/parameters: missing parameter \"HostAddress\""},
        ErrorCase{"UnknownParameter", modelWith(blockWith(", \"Colour\": 1")),
                  "m.json: /blocks/0/parameters/Colour: unknown parameter \"Colour\""},
        ErrorCase{"NullParameter", modelWith(blockWith(", \"Port\": null")),
                  "m.json: /blocks/0/parameters/Port: expected a value, not null"},
        ErrorCase{"UnknownClass",
                  modelWith(blockWith(R"(, "Port": {"class": "quad", "value": 1})")),
                  "m.json: /blocks/0/parameters/Port/class: unknown class \"quad\""},
        ErrorCase{"RaggedMatrix", modelWith(blockWith(", \"Port\": [[1, 2], [3]]")),
                  "m.json: /blocks/0/parameters/Port/1: expected a row of 2 numbers"},
        ErrorCase{"MissingInputs", R"({"stopTime": 1, "blocks": [{"parameters": {}}]})",
                  "m.json: /blocks/0/parameters: missing parameter \"SamplePeriod\""},
        ErrorCase{"InputsNotAList", modelWith(blockWith("", "{}")),
                  "m.json: /blocks/0: missing \"inputs\""},
        ErrorCase{"UnknownSource", modelWith(blockWith("", R"([{"noise": {}}])")),
                  "m.json: /blocks/0/inputs/0/noise: unknown source \"noise\""},
        ErrorCase{"SourceWithBadField", modelWith(blockWith("", R"([0, {"ramp": {"slop": 1}}])")),
                  "m.json: /blocks/0/inputs/1/ramp/slop: unknown field \"slop\" of a ramp "
                  "(expected slope, start, initial)"},
        ErrorCase{"SourceFieldWrongType",
                  modelWith(blockWith("", R"([{"sine": {"amplitude": "big"}}])")),
                  "m.json: /blocks/0/inputs/0/sine/amplitude: expected a number"},
        ErrorCase{
            "TableLengthsDiffer",
            modelWith(blockWith("", R"([{"table": {"time": [0, 1], "value": [1]}}])")),
            "m.json: /blocks/0/inputs/0/table: \"time\" and \"value\" must have the same length"},
        ErrorCase{"TableTimesDecrease",
                  modelWith(blockWith("", R"([{"table": {"time": [1, 0], "value": [1, 2]}}])")),
                  "the sample times must not decrease"},
        ErrorCase{"MissingCsv", modelWith(blockWith("", R"([{"table": {"csv": "absent.csv"}}])")),
                  "m.json: /blocks/0/inputs/0/table/csv: cannot open the CSV file ./absent.csv"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST(ModelFile, BadCsvLineIsNamed) {
    std::string directory = scratchDirectory();
    std::ofstream(directory + "/bad.csv") << "0,1\n1,x\n";
    Parsed result =
        parse(modelWith(blockWith("", R"([{"table": {"csv": "bad.csv"}}])")), directory);
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error, HasSubstr("bad.csv:2: expected two numbers, time and value"));
}

TEST(ModelFile, MissingFileIsNamed) {
    Parsed result = load("/nonexistent/model.json");
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error, HasSubstr("cannot open model file /nonexistent/model.json: "));
}

// The README describes the syntax; its example must be a model.
TEST(ModelFile, TheReadmesExampleIsAValidModel) {
    std::ifstream in(WENLOX_SOURCE_DIR "/README.md");
    std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t section = readme.find("### Model files");
    ASSERT_NE(section, std::string::npos);
    size_t begin = readme.find("```json\n", section), end = readme.find("\n```", begin + 1);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    Parsed result = parse(readme.substr(begin + 8, end - begin - 8));
    EXPECT_TRUE(result.ok) << result.error;
}

// One reading of "inf" and its kin wherever a number goes.
TEST(ModelFile, NamedNumbersMeanTheSameAsStopTimeAndAsParameterValue) {
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : {Case{"inf", HUGE_VAL}, Case{"Inf", HUGE_VAL}, Case{"infinity", HUGE_VAL},
                          Case{"-inf", -HUGE_VAL}, Case{"-infinity", -HUGE_VAL}}) {
        SCOPED_TRACE(c.text);
        std::string quoted = std::string("\"") + c.text + "\"";
        Parsed asParameter = parse(modelWith(blockWith(", \"Port\": [" + quoted + "]")));
        ASSERT_TRUE(asParameter.ok) << asParameter.error;
        EXPECT_EQ(parameter(asParameter.model, "Port").value.real.at(0), c.value);
        Parsed asStopTime = parse(modelWith(blockWith(""), "\"stopTime\": " + quoted));
        EXPECT_EQ(asStopTime.ok, c.value > 0) << asStopTime.error;
        if (asStopTime.ok) {
            EXPECT_EQ(asStopTime.model.stopTime, c.value);
        }
    }
    EXPECT_FALSE(namedNumber("INF"));
    EXPECT_FALSE(namedNumber("1e999"));
}

// A table is read within bounds: a regular file, of limited size and line length.
TEST(ModelFile, ATableOutsideItsBoundsIsRefusedWithItsReason) {
    std::string directory = scratchDirectory() + "/tables";
    std::filesystem::create_directories(directory + "/folder.csv");
    std::ofstream(directory + "/long-line.csv")
        << "0,1\n"
        << std::string(kMaxTableLineBytes - 1, '1') << ",2\n";
    {
        std::ofstream big(directory + "/big.csv");
        std::string line = "0,0\n";
        for (std::uintmax_t size = 0; size <= kMaxTableBytes; size += line.size()) big << line;
    }
    struct Case {
        const char* file;
        std::string error;
    };
    for (const Case& c :
         {Case{"folder.csv", "is no regular file"},
          Case{"long-line.csv",
               "long-line.csv:2: a line of 4097 bytes; a table line may have 4096"},
          Case{"big.csv", "; a table may have " + std::to_string(kMaxTableBytes)}}) {
        SCOPED_TRACE(c.file);
        Parsed result = parse(
            modelWith(blockWith("", std::string(R"([{"table": {"csv": ")") + c.file + "\"}}]")),
            directory);
        EXPECT_FALSE(result.ok);
        EXPECT_THAT(result.error, HasSubstr(c.error));
    }
}

TEST(ModelFile, ExampleModelLoads) {
    Parsed result = load(WENLOX_TEST_MODELS "/two_objects.json");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.model.blocks.size(), 2u);
}

}  // namespace
}  // namespace wenlox::tools::sim
