// The view's server over loopback: join order, a browser that never reads,
// and the HTTP answers as a browser sees them.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "FeedClient.h"
#include "RecordBuilders.h"
#include "tools/view/LiveView.h"

namespace view = wenlox::tools::view;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using wenlox::test::FeedClient;

class TempFolder {
public:
    TempFolder()
        : path_(fs::temp_directory_path() /
                ("wenlox-view-server-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_ / "web");
        fs::create_directories(path_ / "meshes");
        std::ofstream(path_ / "web/index.html") << "<html>view</html>";
        std::ofstream(path_ / "meshes/arm.stl", std::ios::binary) << "solid arm\n";
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

view::ViewOptions optionsIn(const TempFolder& folder) {
    view::ViewOptions options;
    options.port = 0;
    options.webDir = folder.path() / "web";
    options.meshDir = folder.path() / "meshes";
    return options;
}

void announce(view::LiveView& view, int objects) {
    view.connectionStarted(1);
    view.record(wenlox::test::simulationRecord("demo", objects));
    for (int i = 0; i < objects; ++i)
        view.record(wenlox::test::objectRecord(i, "obj" + std::to_string(i), 255, "arm.stl"));
}

json nextJson(FeedClient& client) {
    std::optional<std::string> text = client.next();
    if (!text) return json{{"type", "timeout"}};
    return json::parse(*text);
}

// Neither the view nor the reading thread reports its progress, so the condition is
// looked at again until it holds, within a generous deadline.
template <class Condition>
bool waitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(LiveViewFeed, LateBrowserGetsHelloInitHistoryAndThenLiveFramesInOrder) {
    TempFolder folder;
    view::LiveView view(optionsIn(folder));
    announce(view, 1);
    for (int32_t t = 0; t < 5; ++t)
        view.record(wenlox::test::coordinateRecord(t * 10, 0, {static_cast<float>(t)}));
    ASSERT_TRUE(waitUntil([&] { return view.stats().framesSent == 5; }));

    FeedClient late(view.port());
    json hello = nextJson(late);
    EXPECT_EQ(hello["type"], "hello");
    EXPECT_EQ(hello["mode"], "live");
    json init = nextJson(late);
    ASSERT_EQ(init["type"], "init");
    EXPECT_EQ(init["objects"][0]["meshUrl"], "/mesh/arm.stl");
    for (int seq = 0; seq < 5; ++seq) EXPECT_EQ(nextJson(late)["seq"], seq);

    view.record(wenlox::test::coordinateRecord(50, 0, {5}));
    json live = nextJson(late);
    EXPECT_EQ(live["seq"], 5);
    EXPECT_EQ(live["objects"][0]["values"][0], 5.0);
    view.connectionEnded();
    EXPECT_EQ(nextJson(late)["type"], "end");
}

// Connections received side by side, each on a thread of its own as the
// receiver runs them: the browser gets every run whole, each under its name,
// and one run ending leaves the other going.
TEST(LiveViewFeed, RunsOfConnectionsSideBySideAllReachTheBrowser) {
    TempFolder folder;
    view::LiveView view(optionsIn(folder));
    FeedClient browser(view.port());
    const int kSteps = 200;
    std::atomic<int> started{0};
    const auto simulate = [&](int connection, const std::string& name) {
        view.connectionStarted(connection);
        view.record(wenlox::test::simulationRecord(name, 1), connection);
        view.record(wenlox::test::objectRecord(0, name), connection);
        ++started;
        // Both run at once, so that their records interleave in the hand-over.
        waitUntil([&] { return started == 2; });
        for (int32_t step = 0; step < kSteps; ++step)
            view.record(wenlox::test::coordinateRecord(step * 10, 0, {connection * 1000.0f + step}),
                        connection);
    };
    std::thread first(simulate, 7, "first");
    std::thread second(simulate, 9, "second");
    first.join();
    second.join();
    view.connectionEnded(9);

    std::map<std::string, uint64_t> runOf;
    std::map<uint64_t, std::vector<json>> frames;
    uint64_t ended = 0;
    while (ended == 0) {
        json message = nextJson(browser);
        ASSERT_NE(message["type"], "timeout");
        if (message["type"] == "init") runOf[message["simulation"]["name"]] = message["run"];
        if (message["type"] == "frame") frames[message["run"]].push_back(message);
        if (message["type"] == "end") ended = message["run"];
    }
    ASSERT_EQ(runOf.size(), 2u);
    EXPECT_EQ(ended, runOf["second"]);
    // The first goes on.
    view.record(wenlox::test::coordinateRecord(kSteps * 10, 0, {0}), 7);
    ASSERT_TRUE(waitUntil([&] { return view.stats().framesSent == 2 * kSteps + 1; }));
    for (json message = nextJson(browser); message["type"] == "frame";) {
        frames[message["run"]].push_back(message);
        if (message["time"] == kSteps * 10) break;
        message = nextJson(browser);
    }
    for (const auto& [name, run] : runOf) {
        const float base = name == "first" ? 7000.0f : 9000.0f;
        ASSERT_EQ(frames[run].size(), name == "first" ? kSteps + 1 : kSteps) << name;
        for (std::size_t k = 0; k < static_cast<std::size_t>(kSteps); ++k) {
            EXPECT_EQ(frames[run][k]["seq"], k) << name;
            EXPECT_EQ(frames[run][k]["objects"][0]["values"][0], base + static_cast<float>(k))
                << name;
        }
    }
    EXPECT_EQ(view.stats().droppedSamples, 0u);
}

TEST(LiveViewFeed, BrowserThatNeverReadsLosesOnlyItsOwnFramesAndNeverInit) {
    TempFolder folder;
    view::ViewOptions options = optionsIn(folder);
    options.sendBufferBytes = 4096;
    options.clientFrames = 2048;  // more than one drain's worth: a reader keeps up
    view::LiveView view(options);
    announce(view, 2);

    FeedClient stalled(view.port(), 4096);
    FeedClient reading(view.port());
    const int kFrames = 6000;
    std::vector<int64_t> seen;
    std::atomic<std::size_t> seenCount{0};
    std::thread reader([&] {
        for (std::optional<std::string> text = reading.next(); text; text = reading.next()) {
            json message = json::parse(*text);
            if (message["type"] == "frame") seen.push_back(message["seq"]);
            seenCount = seen.size();
            if (message["type"] == "end") return;
        }
    });
    // The receive loop hands over every record and never waits for a browser.
    // Only the test holds it back now and then, so that the reading browser,
    // however slow this machine, stays within its queue.
    bool readerKeptUp = true;
    for (int32_t step = 0; step < kFrames && readerKeptUp; ++step) {
        view.record(wenlox::test::coordinateRecord(step, 0, {static_cast<float>(step)}));
        view.record(wenlox::test::coordinateRecord(step, 1, {-static_cast<float>(step)}));
        if (step % 250 == 249)
            readerKeptUp =
                waitUntil([&] { return seenCount + 1000 >= static_cast<std::size_t>(step); });
    }
    view.connectionEnded();
    reader.join();
    ASSERT_TRUE(readerKeptUp);

    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(seen[i], i);
    view::ViewStats stats = view.stats();
    ASSERT_EQ(stats.droppedFrames.size(), 2u);
    uint64_t dropped = std::max(stats.droppedFrames[0], stats.droppedFrames[1]);
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(std::min(stats.droppedFrames[0], stats.droppedFrames[1]), 0u);

    EXPECT_EQ(nextJson(stalled)["type"], "hello");
    EXPECT_EQ(nextJson(stalled)["type"], "init");
    int64_t frames = 0, lastSeq = -1;
    for (json message = nextJson(stalled); message["type"] == "frame";
         message = nextJson(stalled)) {
        EXPECT_GT(message["seq"].get<int64_t>(), lastSeq);
        lastSeq = message["seq"];
        ++frames;
    }
    EXPECT_EQ(frames + static_cast<int64_t>(dropped), kFrames);
    EXPECT_EQ(lastSeq, kFrames - 1);  // the newest frames survive
}

// A browser whose queue stays over its budget after it lost all it may is
// let go, and its slot is free for the next one.
TEST(LiveViewBounds, BrowserStillOverItsBudgetIsLetGo) {
    TempFolder folder;
    view::ViewOptions options = optionsIn(folder);
    options.clientBytes = 256;  // hello fits, an init of eight objects does not
    view::LiveView view(options);
    FeedClient stalled(view.port());
    ASSERT_TRUE(waitUntil([&] { return view.stats().browsers == 1; }));
    announce(view, 8);
    EXPECT_TRUE(waitUntil([&] {
        view::ViewStats stats = view.stats();
        return stats.browsersLetGo == 1 && stats.browsers == 0;
    }));
}

// A client that sends part of a header and waits: when every slot is taken,
// the one that has waited longest is closed so that a new client is served.
TEST(LiveViewBounds, NewClientTakesTheSlotOfTheLongestWaitingHeader) {
    TempFolder folder;
    view::ViewOptions options = optionsIn(folder);
    options.maxConnections = 2;
    view::LiveView view(options);
    boost::asio::io_context io;
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                  view.port());
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> slow;
    for (int i = 0; i < 2; ++i) {
        slow.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io));
        slow.back()->connect(endpoint);
        boost::asio::write(*slow.back(), boost::asio::buffer(std::string("GET / HTTP/1.1\r\n")));
        ASSERT_TRUE(waitUntil([&] { return view.stats().openSessions == slow.size(); }));
    }
    EXPECT_EQ(wenlox::test::httpRequest(view.port(), "GET", "/").status, 200);
    // The oldest was closed; the second still waits for the rest of its header.
    slow[0]->non_blocking(true);
    char byte = 0;
    boost::system::error_code error;
    EXPECT_TRUE(waitUntil([&] {
        slow[0]->read_some(boost::asio::buffer(&byte, 1), error);
        return error && error != boost::asio::error::would_block;
    }));
    EXPECT_EQ(view.stats().sessionSlots, 2u);
}

TEST(LiveViewHttp, PageMeshAndFeedAsABrowserSeesThem) {
    TempFolder folder;
    view::LiveView view(optionsIn(folder));
    announce(view, 1);
    view.record(wenlox::test::coordinateRecord(0, 0, {0}));  // init publishes the mesh
    ASSERT_TRUE(waitUntil([&] { return view.stats().framesSent == 1; }));

    wenlox::test::HttpAnswer page = wenlox::test::httpRequest(view.port(), "GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<html>view</html>");
    EXPECT_EQ(page.headers["x-content-type-options"], "nosniff");
    EXPECT_NE(page.headers["content-security-policy"].find("default-src 'self'"),
              std::string::npos);

    wenlox::test::HttpAnswer mesh = wenlox::test::httpRequest(view.port(), "GET", "/mesh/arm.stl");
    EXPECT_EQ(mesh.status, 200);
    EXPECT_EQ(mesh.body, "solid arm\n");
    EXPECT_EQ(mesh.headers["content-type"], "model/stl");

    EXPECT_EQ(wenlox::test::httpRequest(view.port(), "GET", "/%2e%2e/web/index.html").status, 404);
    wenlox::test::HttpAnswer head = wenlox::test::httpRequest(view.port(), "HEAD", "/");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-length"], "17");

    std::map<std::string, std::string> foreign = {{"Connection", "Upgrade"},
                                                  {"Upgrade", "websocket"},
                                                  {"Sec-WebSocket-Version", "13"},
                                                  {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                                                  {"Origin", "http://evil.example"}};
    EXPECT_EQ(wenlox::test::httpRequest(view.port(), "GET", "/feed", foreign).status, 403);
    foreign["Origin"] = "http://127.0.0.1:" + std::to_string(view.port());
    EXPECT_EQ(wenlox::test::httpRequest(view.port(), "GET", "/feed", foreign).status, 101);
}

TEST(LiveViewSetup, BusyPortIsReportedWithTheAddress) {
    TempFolder folder;
    view::LiveView first(optionsIn(folder));
    view::ViewOptions same = optionsIn(folder);
    same.port = first.port();
    try {
        view::LiveView second(same);
        FAIL() << "a second server bound the same port";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("127.0.0.1:" + std::to_string(first.port())),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
