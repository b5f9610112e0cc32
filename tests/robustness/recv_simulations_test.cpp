// wenlox-sim processes, as a user starts them, against wenlox-recv's receiver in this
// process: runs back to back and simulations started together all arrive, each whole in
// a recording of its own, byte for byte as a plain transport receiver gets the same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "SharedText.h"
#include "net/SimProtocol.h"
#include "tests/tools/TempDirectory.h"
#include "tools/recv/RecvCommand.h"

using namespace wenlox::tools;
using wenlox::test::fileBytes;
using wenlox::test::TempDirectory;

namespace {

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;
const auto kPatience = std::chrono::seconds(60);

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The example model, sending to `port`.
std::string modelFor(const TempDirectory& directory, int port) {
    nlohmann::json model = nlohmann::json::parse(readText(WENLOX_DEMO_MODEL));
    for (nlohmann::json& block : model["blocks"]) block["parameters"]["Port"] = port;
    std::string path = directory.file("model-" + std::to_string(port) + ".json");
    std::ofstream(path) << model.dump(2);
    return path;
}

// Runs wenlox-sim with `arguments` after the model; its exit status.
int runSimulator(const std::string& model, const std::string& arguments,
                 const std::string& outputPath) {
    std::string command = std::string("\"") + WENLOX_SIM_PATH + "\" \"" + model + "\" " +
                          arguments + " > \"" + outputPath + "\" 2>&1";
#ifdef _WIN32
    // cmd.exe drops the outermost pair of quotes.
    command = "\"" + command + "\"";
#endif
    return std::system(command.c_str());
}

// The bytes of one run as the transport's own server role receives them.
Bytes referenceRun(const TempDirectory& directory, const std::string& simArguments) {
    SimProtocol receiver(65535);
    Bytes bytes;
    receiver.observeRawBytes(
        [](void* context, const unsigned char* chunk, int32_t count) {
            Bytes& kept = *static_cast<Bytes*>(context);
            kept.insert(kept.end(), chunk, chunk + count);
        },
        &bytes);
    receiver.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1);
    const int port = receiver.localPort();
    std::string model = modelFor(directory, port);
    auto simulation = std::async(std::launch::async, [&] {
        return runSimulator(model, simArguments, directory.file("reference.out"));
    });
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    bool accepted = false;
    while (!accepted && std::chrono::steady_clock::now() < deadline) {
        receiver.waitForData(100);
        accepted = receiver.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), port, 1);
    }
    EXPECT_TRUE(accepted);
    while (accepted && !receiver.peerClosed() && std::chrono::steady_clock::now() < deadline) {
        receiver.waitForData(100);
        while (receiver.receiveData() != nullptr) {
        }
    }
    receiver.closeConnection();
    EXPECT_EQ(simulation.get(), 0) << readText(directory.file("reference.out"));
    return bytes;
}

// wenlox-recv with --record on a free port, in a thread of its own.
class RecordingReceiver {
public:
    explicit RecordingReceiver(const std::string& recordPath) {
        RecvOptions options;
        options.port = 0;
        options.format = OutputFormat::none;
        options.recordPath = recordPath;
        std::future<int> boundPort = bound_.get_future();
        runner_ = std::thread([this, options] {
            exitStatus = runRecv(
                options, out, status, [this] { return stop_.load(); },
                [this](int port) {
                    if (!boundAnnounced_.exchange(true)) bound_.set_value(port);
                });
        });
        if (boundPort.wait_for(kPatience) == std::future_status::ready) port = boundPort.get();
    }
    ~RecordingReceiver() { stop(); }

    // Waits until `runs` summaries are printed, then stops the receiver.
    bool receiveRuns(int runs) {
        bool all = out.waitFor("  records: ", runs, kPatience);
        stop();
        return all;
    }
    void stop() {
        stop_ = true;
        if (runner_.joinable()) runner_.join();
    }

    int port = 0;
    int exitStatus = -1;
    SharedText out;  // summaries (format none)
    SharedText status;

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> boundAnnounced_{false};
    std::promise<int> bound_;
    std::thread runner_;
};

std::string recordingOf(const TempDirectory& directory, int connection) {
    return directory.file(connection == 1 ? "run.rec"
                                          : "run-" + std::to_string(connection) + ".rec");
}

TEST(RecvSimulations, TwentyRunsBackToBackAreRecordedByteForByte) {
    TempDirectory directory;
    const std::string kRun = "--stop-time 0.5";
    const Bytes reference = referenceRun(directory, kRun);
    ASSERT_GT(reference.size(), 60u);
    RecordingReceiver receiver(directory.file("run.rec"));
    ASSERT_NE(receiver.port, 0);
    const std::string model = modelFor(directory, receiver.port);
    EXPECT_EQ(runSimulator(model, kRun + " --runs 20", directory.file("sim.out")), 0)
        << readText(directory.file("sim.out"));
    ASSERT_TRUE(receiver.receiveRuns(20)) << receiver.out.text();
    EXPECT_EQ(receiver.exitStatus, 0);
    for (int run = 1; run <= 20; ++run)
        EXPECT_EQ(fileBytes(recordingOf(directory, run)), reference) << "run " << run;
    EXPECT_FALSE(fs::exists(recordingOf(directory, 21)));
}

TEST(RecvSimulations, EightStartedTogetherEachArriveWholeInTheirOwnRecording) {
    const int kSimulations = 8;
    TempDirectory directory;
    // Paced, so that the simulations overlap.
    const std::string kRun = "--stop-time 1 --realtime=4";
    const Bytes reference = referenceRun(directory, kRun);
    RecordingReceiver receiver(directory.file("run.rec"));
    ASSERT_NE(receiver.port, 0);
    const std::string model = modelFor(directory, receiver.port);
    std::vector<std::future<int>> simulations;
    for (int i = 0; i < kSimulations; ++i) {
        simulations.push_back(std::async(std::launch::async, [&, i] {
            return runSimulator(model, kRun, directory.file("sim" + std::to_string(i) + ".out"));
        }));
    }
    for (int i = 0; i < kSimulations; ++i)
        EXPECT_EQ(simulations[static_cast<std::size_t>(i)].get(), 0)
            << readText(directory.file("sim" + std::to_string(i) + ".out"));
    ASSERT_TRUE(receiver.receiveRuns(kSimulations)) << receiver.out.text();
    for (int run = 1; run <= kSimulations; ++run)
        EXPECT_EQ(fileBytes(recordingOf(directory, run)), reference) << "run " << run;
    EXPECT_EQ(receiver.out.count("the sender closed the connection"), kSimulations)
        << receiver.out.text();
}

}  // namespace
