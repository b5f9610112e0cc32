// How the blocks number themselves, take their sample times and give back
// what a simulation shared, also in models that break the registry's rules.
#include <gmock/gmock.h>

#include "BlockHarness.h"

#if defined(__linux__)
#include <dirent.h>
#include <malloc.h>
#endif

namespace block_test {
namespace {

using ::testing::EndsWith;

const int kBlockCounter = 1;
const int kBlockIndex = 9;

double indexOf(const BlockReport& report) { return report.parameterData.at(kBlockIndex).at(0); }
double counterOf(const BlockReport& report) { return report.parameterData.at(kBlockCounter).at(0); }

Model blocksNamed(std::vector<std::string> names, int port) {
    Model model;
    model.stopTime = 0;
    for (const std::string& name : names) model.blocks.push_back(blockAt(name, port));
    return model;
}

// Runs a model whose blocks are not expected to reach a receiver; the
// transport's lines are kept apart from the test's output.
Outcome runQuietly(const Model& model, std::string* transport = nullptr) {
    testing::internal::CaptureStdout();
    Outcome outcome = runCaptured(model);
    std::string printed = testing::internal::GetCapturedStdout();
    if (transport != nullptr) *transport = printed;
    return outcome;
}

TEST(Registry, BlocksTakeIndicesInRegistrationOrder) {
    Streamed streamed = stream(blocksNamed({"A", "B", "C"}, 0));
    ASSERT_TRUE(streamed.outcome.result.ok) << streamed.outcome.result.error;
    const std::vector<BlockReport>& blocks = streamed.outcome.result.blocks;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i, indexOf(blocks[i]));
        EXPECT_EQ(3, counterOf(blocks[i]));
    }
    ASSERT_EQ(1u + 3 + 3, streamed.messages.size());
    EXPECT_EQ(3, decoded<SimInitializationData>(streamed.messages[0]).objectCount);
}

TEST(Registry, NamesOfTheFullWidthAndEmptyNamesAreFiled) {
    const std::string longest(19, 'x');
    Model model = blocksNamed({longest, ""}, 0);
    setParameter(model.blocks[0], "ParentName", ArrayValue::string(""));
    setParameter(model.blocks[1], "ParentName", ArrayValue::string(longest));
    Streamed streamed = stream(model);
    ASSERT_EQ(5u, streamed.messages.size());
    ObjectInitializationData first = decoded<ObjectInitializationData>(streamed.messages[1]);
    ObjectInitializationData second = decoded<ObjectInitializationData>(streamed.messages[2]);
    EXPECT_EQ(1, first.parentIndex) << "the empty name is filed";
    EXPECT_EQ(0, second.parentIndex) << "all 19 characters are filed";
    EXPECT_EQ(longest, std::string(first.objectName));
}

TEST(Registry, SampleTimeIsThePeriodUnlessTheObjectIsStatic) {
    struct Case {
        double staticObject;
        double expectedPeriod;
    };
    for (const Case& c : {Case{1, 11}, Case{0, 0.5}, Case{2, 0.5}, Case{0.5, 0.5}}) {
        Model model = blocksNamed({"A"}, 0);
        model.stopTime = 10;
        setParameter(model.blocks[0], "SamplePeriod", ArrayValue::number(0.5));
        setParameter(model.blocks[0], "StaticObject", ArrayValue::number(c.staticObject));
        Streamed streamed = stream(model);
        const BlockReport& report = streamed.outcome.result.blocks.at(0);
        EXPECT_DOUBLE_EQ(c.expectedPeriod, report.samplePeriod) << "static " << c.staticObject;
        EXPECT_EQ(0, report.offsetTime);
    }
}

TEST(Registry, TheFlagWordGetsOneInBitsElevenAndTwelveOnly) {
    struct Case {
        uint32_t before, after;
    };
    Model model = blocksNamed({"A", "B", "C", "D"}, 0);
    const Case cases[] = {
        {0, 0x800}, {0xFFFFFFFF, 0xFFFFEFFF}, {0x1000, 0x800}, {0x12345678, 0x12344E78}};
    std::vector<BlockConditions> conditions(4);
    for (size_t i = 0; i < 4; ++i) conditions[i].flagWordBeforeRegistration = cases[i].before;
    Streamed streamed = stream(model, {}, conditions);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(cases[i].after, streamed.outcome.result.blocks[i].flags) << "block " << i;
}

TEST(Registry, ACounterNotZeroAtTheStartMakesNoTableAndNoConnection) {
    ASSERT_TRUE(stream(blocksNamed({"earlier"}, 0)).outcome.result.ok);

    Model model = blocksNamed({"A", "B"}, closedPort());
    model.sharedArrays["BlockCounter"] = ArrayValue::number(5);
    setParameter(model.blocks[1], "ParentName", ArrayValue::string("A"));
    std::string transport;
    Outcome outcome = runQuietly(model, &transport);
    ASSERT_TRUE(outcome.result.ok) << outcome.result.error;
    EXPECT_EQ(5, indexOf(outcome.result.blocks[0]));
    EXPECT_EQ(6, indexOf(outcome.result.blocks[1]));
    EXPECT_EQ(7, counterOf(outcome.result.blocks[1]));
    // No block opened a connection, and the earlier run's is gone: nothing is
    // sent and nothing reports a failed send.
    EXPECT_EQ("", outcome.window);
    EXPECT_EQ("", transport);
}

TEST(Registry, MoreThan256BlocksIsAnError) {
    std::vector<std::string> names;
    for (int i = 0; i < 257; ++i) names.push_back("o" + std::to_string(i));
    Outcome outcome = runQuietly(blocksNamed(names, closedPort()));
    EXPECT_FALSE(outcome.result.ok);
    EXPECT_THAT(outcome.result.error, EndsWith("Number of blocks must not exceed 256"));
    EXPECT_EQ(256, outcome.result.errorBlock);
    EXPECT_EQ(255, indexOf(outcome.result.blocks[255]));
    EXPECT_EQ(256, counterOf(outcome.result.blocks[0]));

    // What the failed run left behind does not disturb the next one.
    Model next = blocksNamed({"A", "B"}, 0);
    setParameter(next.blocks[1], "ParentName", ArrayValue::string("A"));
    Streamed streamed = stream(next);
    ASSERT_TRUE(streamed.outcome.result.ok) << streamed.outcome.result.error;
    ASSERT_EQ(5u, streamed.messages.size());
    EXPECT_EQ(0, decoded<ObjectInitializationData>(streamed.messages[2]).parentIndex);
}

TEST(Registry, TheHighestIndexTerminatingFirstLeavesNothingToUse) {
    // Separate counters: the first block gets index 1 and terminates first,
    // releasing what the second block (index 0) created.
    Model model = blocksNamed({"high", "low"}, 0);
    model.stopTime = 0.1;
    wenloxParameter(model.blocks[0], "BlockCounter") = Parameter::sharedArray("first");
    wenloxParameter(model.blocks[1], "BlockCounter") = Parameter::sharedArray("second");
    model.sharedArrays["first"] = ArrayValue::number(1);
    model.sharedArrays["second"] = ArrayValue::number(0);
    for (int run = 0; run < 2; ++run) {
        Streamed streamed = stream(model);
        ASSERT_TRUE(streamed.outcome.result.ok) << streamed.outcome.result.error;
        EXPECT_EQ(1, indexOf(streamed.outcome.result.blocks[0]));
        EXPECT_EQ(0, indexOf(streamed.outcome.result.blocks[1]));
        // Simulation, the low block's object, then both blocks at two hits.
        EXPECT_EQ(1u + 1 + 4, streamed.messages.size());
    }
    EXPECT_TRUE(stream(blocksNamed({"A", "B"}, 0)).outcome.result.ok);
}

TEST(Registry, ANonNumberCounterGivesIndexZero) {
    Model model = blocksNamed({"A", "B"}, closedPort());
    model.sharedArrays["BlockCounter"] = ArrayValue::number(kNaN);
    Outcome outcome = runQuietly(model);
    ASSERT_TRUE(outcome.result.ok) << outcome.result.error;
    EXPECT_EQ(0, indexOf(outcome.result.blocks[0]));
    EXPECT_EQ(0, indexOf(outcome.result.blocks[1]));
    EXPECT_TRUE(stream(blocksNamed({"A"}, 0)).outcome.result.ok);
}

#if defined(__linux__)
int openDescriptors() {
    int count = 0;
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) return -1;
    while (readdir(directory) != nullptr) ++count;
    closedir(directory);
    return count;
}

size_t heapInUse() { return mallinfo2().uordblks; }
#endif

TEST(Registry, RepeatedRunsLoseNoMemoryAndNoDescriptor) {
    Model model = blocksNamed({"A", "B", "C"}, 0);
    setParameter(model.blocks[2], "ParentName", ArrayValue::string("B"));
    model.stopTime = 0.1;
    ASSERT_EQ(1u + 3 + 6, stream(model).messages.size());
#if defined(__linux__)
    const int descriptorsBefore = openDescriptors();
    const size_t heapBefore = heapInUse();
#endif
    for (int run = 0; run < 1000; ++run) {
        Streamed streamed = stream(model);
        ASSERT_TRUE(streamed.outcome.result.ok) << "run " << run;
        ASSERT_EQ(1u + 3 + 6, streamed.messages.size()) << "run " << run;
    }
#if defined(__linux__)
    EXPECT_EQ(descriptorsBefore, openDescriptors());
    // A connection object alone holds a 64 KiB buffer; the names a few bytes
    // per block and run. (Under the sanitizers their own checks apply.)
    EXPECT_LT(heapInUse(), heapBefore + 16 * 1024);
#endif
}

}  // namespace
}  // namespace block_test
