// The publisher's bounded queue lets go of the oldest record batches of the run that
// overflows it, and of nothing else; run ids read back to their site.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tools/publish/PublishQueue.h"
#include "tools/publish/PublishedRun.h"
#include "tools/publish/RunNames.h"

namespace wenlox::tools::publish {
namespace {

using Kind = PublishItem::Kind;

PublishItem item(Kind kind, const std::shared_ptr<PublishedRun>& run, std::size_t bytes = 0,
                 int64_t records = 0) {
    PublishItem made;
    made.kind = kind;
    made.run = run;
    made.bytes.assign(bytes, 'x');
    made.recordCount = records;
    return made;
}

std::optional<PublishItem> next(PublishQueue& queue) {
    return queue.take(std::chrono::steady_clock::now());
}

TEST(PublishQueue, LetsGoOfTheOldestBatchesOfTheOverflowingRunOnly) {
    PublishQueue queue(1000);
    auto a = std::make_shared<PublishedRun>();
    auto b = std::make_shared<PublishedRun>();
    queue.push(item(Kind::start, a));
    queue.push(item(Kind::records, a, 400, 10));  // let go
    queue.push(item(Kind::records, b, 300, 7));
    queue.push(item(Kind::records, a, 200, 5));
    queue.push(item(Kind::records, a, 400, 10));  // makes room by the first of a
    queue.push(item(Kind::end, a));

    EXPECT_EQ(queue.lossOf(*a).records, 10);
    EXPECT_EQ(queue.lossOf(*a).bytes, 400);
    EXPECT_EQ(queue.lossOf(*b).records, 0);
    EXPECT_EQ(queue.bytesHeld(), 900);
    const Kind kinds[] = {Kind::start, Kind::records, Kind::records, Kind::records, Kind::end};
    const int64_t records[] = {0, 7, 5, 10, 0};
    for (int i = 0; i < 5; ++i) {
        std::optional<PublishItem> taken = next(queue);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->kind, kinds[i]);
        EXPECT_EQ(taken->recordCount, records[i]);
    }
    EXPECT_FALSE(next(queue));
}

TEST(PublishQueue, ABatchWithNoOlderOneOfItsRunToLetGoIsLetGoItself) {
    PublishQueue queue(500);
    auto a = std::make_shared<PublishedRun>();
    auto b = std::make_shared<PublishedRun>();
    queue.push(item(Kind::records, a, 400, 10));
    queue.push(item(Kind::records, b, 200, 5));
    EXPECT_EQ(queue.lossOf(*b).records, 5);
    EXPECT_EQ(queue.lossOf(*a).records, 0);
    EXPECT_EQ(queue.bytesHeld(), 400);
}

TEST(PublishQueue, ClosedAndEmptyHandsOutNothing) {
    PublishQueue queue(100);
    queue.push(item(Kind::start, std::make_shared<PublishedRun>()));
    queue.close();
    EXPECT_TRUE(queue.take(std::chrono::steady_clock::time_point::max()));
    EXPECT_FALSE(queue.take(std::chrono::steady_clock::time_point::max()));
}

TEST(RunNames, SubjectTokensAndTheSiteOfARun) {
    struct Case {
        std::string name, token;
    } cases[] = {
        {"lab-3_a", "lab-3_a"},
        {"host.example.org", "host_example_org"},
        {"a*b>c d\tq", "a_b_c_d_q"},
        {"\xc3\xa9t\xc3\xa9", "__t__"},
        {"", "site"},
    };
    const auto start = std::chrono::system_clock::from_time_t(1798891200);  // 2027-01-02 12:00 UTC
    for (const Case& c : cases) {
        EXPECT_EQ(subjectToken(c.name), c.token) << c.name;
        const std::string run = runId(c.token, start, 12);
        EXPECT_EQ(run, c.token + "-20270102T120000Z-12");
        EXPECT_EQ(siteOfRun(run), c.token) << run;
    }
    for (const char* noRun : {"", "latest", "lab-20270102T120000Z-", "lab-20270102T120000-1",
                              "-20270102T120000Z-1", "a.b-20270102T120000Z-1"})
        EXPECT_FALSE(siteOfRun(noRun)) << noRun;
}

}  // namespace
}  // namespace wenlox::tools::publish
