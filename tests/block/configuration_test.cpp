// What the block declares to the host, and how it rejects bad parameters.
#include <cmath>
#include <functional>

#include <gmock/gmock.h>

#include "BlockHarness.h"

namespace block_test {
namespace {

using ::testing::EndsWith;

RunOptions registrationOnly() {
    RunOptions options;
    options.registrationOnly = true;
    return options;
}

Model modelOf(Block block) {
    Model model;
    model.stopTime = 1;
    model.blocks.push_back(std::move(block));
    return model;
}

TEST(Configuration, DeclaresPortsSampleTimeAndWorkVectors) {
    Block block = blockAt("box", 0);
    // A dynamically sized input takes whatever width the model gives it.
    block.inputs = constantInputs({1, 2, 3, 4, 5, 6, 7});
    Outcome outcome = runCaptured(modelOf(block), registrationOnly());
    ASSERT_TRUE(outcome.result.ok) << outcome.result.error;
    const BlockReport& report = outcome.result.blocks.at(0);
    EXPECT_EQ(12, report.declaredParameters);
    ASSERT_EQ(12u, report.tunable.size());
    EXPECT_FALSE(report.tunable[0]);
    for (size_t i = 1; i < 12; ++i) EXPECT_TRUE(report.tunable[i]) << "parameter " << i;
    EXPECT_EQ(0, report.contStates);
    EXPECT_EQ(0, report.discStates);
    EXPECT_EQ(1, report.inputPorts);
    EXPECT_EQ(std::vector<int>{7}, report.inputWidths);
    EXPECT_EQ(std::vector<bool>{true}, report.directFeedThrough);
    EXPECT_EQ(1, report.outputPorts);
    EXPECT_EQ(std::vector<int>{1}, report.outputWidths);
    EXPECT_EQ(1, report.sampleTimes);
    EXPECT_EQ(0, report.rwork);
    EXPECT_EQ(0, report.iwork);
    EXPECT_EQ(1, report.pwork);
    EXPECT_EQ(0, report.modes);
    EXPECT_EQ(0, report.nonsampledZCs);
    EXPECT_EQ(0u, report.options);
    EXPECT_EQ("", outcome.window);
}

TEST(Configuration, AWrongParameterCountIsLeftToTheHost) {
    for (int extra : {-1, 1}) {
        Block block = blockAt("box", 0);
        if (extra < 0)
            block.parameters.pop_back();
        else
            block.parameters.push_back(Parameter::of(ArrayValue::number(0)));
        Outcome outcome = runCaptured(modelOf(block), registrationOnly());
        const BlockReport& report = outcome.result.blocks.at(0);
        EXPECT_FALSE(outcome.result.ok) << "the host reports the count";
        EXPECT_EQ(12, report.declaredParameters);
        EXPECT_EQ(0, report.inputPorts);
        EXPECT_EQ(0, report.outputPorts);
        EXPECT_EQ(0, report.sampleTimes);
        EXPECT_EQ("", outcome.window);
    }
}

TEST(Configuration, RefusedPortCountsEndTheDeclaration) {
    BlockConditions refusing;
    refusing.refusePortCounts = true;
    Outcome outcome = runCaptured(modelOf(blockAt("box", 0)), registrationOnly(), {refusing});
    EXPECT_EQ(0, outcome.result.blocks.at(0).sampleTimes);
    EXPECT_EQ(0, outcome.result.blocks.at(0).pwork);
}

struct ParameterCase {
    const char* description;
    std::function<void(Block&)> change;
    const char* expectedError;  // null: the block accepts the parameters
};

std::string text(size_t length) { return std::string(length, 'n'); }

void set(Block& block, const char* name, ArrayValue value) {
    setParameter(block, name, std::move(value));
}

const char* const kMesh = "3D mesh name must be shorter than 80 characters";
const char* const kObject = "3D object name must be shorter than 20 characters";
const char* const kSimulation = "Simulation name must be shorter than 40 characters";
const char* const kParent = "Parent name must be shorter than 20 characters";
const char* const kPeriodClass = "Sample period must be a double scalar";
const char* const kPeriodValue = "Sample period must be larger than 1/255 second";
const double kSmallestPeriod = 1.0 / 255.0;

std::vector<ParameterCase> parameterCases() {
    return {
        {"mesh name of 79", [](Block& b) { set(b, "MeshName", ArrayValue::string(text(79))); },
         nullptr},
        {"mesh name of 80", [](Block& b) { set(b, "MeshName", ArrayValue::string(text(80))); },
         kMesh},
        {"object name of 19", [](Block& b) { set(b, "ObjectName", ArrayValue::string(text(19))); },
         nullptr},
        {"object name of 20", [](Block& b) { set(b, "ObjectName", ArrayValue::string(text(20))); },
         kObject},
        {"simulation name of 39",
         [](Block& b) { set(b, "SimulationName", ArrayValue::string(text(39))); }, nullptr},
        {"simulation name of 40",
         [](Block& b) { set(b, "SimulationName", ArrayValue::string(text(40))); }, kSimulation},
        {"parent name of 19", [](Block& b) { set(b, "ParentName", ArrayValue::string(text(19))); },
         nullptr},
        {"parent name of 20", [](Block& b) { set(b, "ParentName", ArrayValue::string(text(20))); },
         kParent},
        {"empty names",
         [](Block& b) {
             for (const char* name : {"MeshName", "ObjectName", "SimulationName", "ParentName"})
                 set(b, name, ArrayValue::string(""));
         },
         nullptr},
        {"the mesh check comes first",
         [](Block& b) {
             set(b, "MeshName", ArrayValue::string(text(80)));
             set(b, "ParentName", ArrayValue::string(text(20)));
         },
         kMesh},
        {"a long object name before a small period",
         [](Block& b) {
             set(b, "ObjectName", ArrayValue::string(text(20)));
             set(b, "SamplePeriod", ArrayValue::number(0.001));
         },
         kObject},
        {"period of exactly the nearest double to 1/255",
         [](Block& b) { set(b, "SamplePeriod", ArrayValue::number(kSmallestPeriod)); }, nullptr},
        {"period of the next smaller double",
         [](Block& b) {
             set(b, "SamplePeriod", ArrayValue::number(std::nextafter(kSmallestPeriod, 0.0)));
         },
         kPeriodValue},
        {"negative period", [](Block& b) { set(b, "SamplePeriod", ArrayValue::number(-0.1)); },
         kPeriodValue},
        {"logical period", [](Block& b) { set(b, "SamplePeriod", ArrayValue::logical(true)); },
         kPeriodClass},
        {"int32 period",
         [](Block& b) { set(b, "SamplePeriod", ArrayValue::ofClass(mxINT32_CLASS, {1})); },
         kPeriodClass},
        {"single period",
         [](Block& b) { set(b, "SamplePeriod", ArrayValue::ofClass(mxSINGLE_CLASS, {1})); },
         kPeriodClass},
        {"complex period",
         [](Block& b) { set(b, "SamplePeriod", ArrayValue::complexNumber(0.1, 1)); }, kPeriodClass},
        {"empty period", [](Block& b) { set(b, "SamplePeriod", ArrayValue::empty()); },
         kPeriodClass},
        {"sparse period",
         [](Block& b) {
             set(b, "SamplePeriod", ArrayValue::sparseRow({0.1, 0.2}));
         },
         kPeriodClass},
        {"text period", [](Block& b) { set(b, "SamplePeriod", ArrayValue::string("0.1")); },
         kPeriodClass},
        {"vector period: its first element counts",
         [](Block& b) {
             set(b, "SamplePeriod", ArrayValue::numbers({0.5, 0.001}));
         },
         nullptr},
        {"vector period with a small first element",
         [](Block& b) {
             set(b, "SamplePeriod", ArrayValue::numbers({0.001, 0.5}));
         },
         kPeriodValue},
        // Parameters of the wrong kind, checked after the checks above.
        {"mesh name that is no text", [](Block& b) { set(b, "MeshName", ArrayValue::number(3)); },
         "3D mesh name must be a string"},
        {"object name that is no text",
         [](Block& b) {
             set(b, "ObjectName", ArrayValue::numbers({1, 2}));
         },
         "3D object name must be a string"},
        {"simulation name that is no text",
         [](Block& b) { set(b, "SimulationName", ArrayValue::logical(false)); },
         "Simulation name must be a string"},
        {"parent name that is no text", [](Block& b) { set(b, "ParentName", ArrayValue::empty()); },
         "Parent name must be a string"},
        {"host address that is no text: read by the first block only, at start",
         [](Block& b) { set(b, "HostAddress", ArrayValue::number(127)); }, nullptr},
        {"a small period is reported before a name that is no text",
         [](Block& b) {
             set(b, "MeshName", ArrayValue::number(3));
             set(b, "SamplePeriod", ArrayValue::number(0.001));
         },
         kPeriodValue},
        {"five object values where six are needed",
         [](Block& b) {
             set(b, "ObjectValues6", ArrayValue::numbers({1, 2, 3, 4, 5}));
         },
         "Object values 6 must be a double vector of at least 6 elements"},
        {"six object values of class int32",
         [](Block& b) {
             set(b, "ObjectValues6", ArrayValue::ofClass(mxINT32_CLASS, {1, 2, 3, 4, 5, 6}));
         },
         "Object values 6 must be a double vector of at least 6 elements"},
        {"two object values where three are needed",
         [](Block& b) {
             set(b, "ObjectValues3", ArrayValue::numbers({1, 2}));
         },
         "Object values 3 must be a double vector of at least 3 elements"},
        {"more object values than needed",
         [](Block& b) {
             set(b, "ObjectValues3", ArrayValue::numbers({1, 2, 3, 4}));
             set(b, "ObjectValues6", ArrayValue::numbers({1, 2, 3, 4, 5, 6, 7}));
         },
         nullptr},
        {"block counter of class int32",
         [](Block& b) { set(b, "BlockCounter", ArrayValue::ofClass(mxINT32_CLASS, {0})); },
         "Block counter must be a double array of at least 1 element"},
        {"empty block index", [](Block& b) { set(b, "BlockIndex", ArrayValue::empty()); },
         "Block index must be a double array of at least 1 element"},
        {"text block index", [](Block& b) { set(b, "BlockIndex", ArrayValue::string("a")); },
         "Block index must be a double array of at least 1 element"},
    };
}

TEST(ParameterChecks, FirstFailingCheckWins) {
    for (const ParameterCase& c : parameterCases()) {
        SCOPED_TRACE(c.description);
        Block block = blockAt("box", 0);
        c.change(block);
        Outcome outcome = runCaptured(modelOf(block), registrationOnly());
        const BlockReport& report = outcome.result.blocks.at(0);
        if (c.expectedError == nullptr) {
            EXPECT_TRUE(outcome.result.ok) << outcome.result.error;
            EXPECT_EQ(1, report.inputPorts);
        } else {
            EXPECT_FALSE(outcome.result.ok);
            EXPECT_THAT(outcome.result.error, EndsWith(c.expectedError));
            EXPECT_EQ(0, outcome.result.errorBlock);
            // Nothing beyond the parameter count is declared.
            EXPECT_EQ(0, report.inputPorts);
            EXPECT_EQ(0, report.sampleTimes);
        }
        EXPECT_EQ("", outcome.window);
    }
}

}  // namespace
}  // namespace block_test
