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

#include "net/SimProtocol.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/WatchedText.h"
#include "tools/recv/RecvCommand.h"

using namespace wenlox::tools;
using wenlox::test::fileBytes;
using wenlox::test::ScratchDirectory;
using wenlox::test::WatchedText;

namespace {

using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;
const auto kPatience = std::chrono::seconds(60);

// The text of a file, its lines ended in LF (Windows programs end theirs in CR LF).
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string lines = text.str();
    lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
    return lines;
}

// The example model, sending to `port`.
std::string modelFor(const ScratchDirectory& directory, int port) {
    nlohmann::json model = nlohmann::json::parse(readText(WENLOX_DEMO_MODEL));
    for (nlohmann::json& block : model["blocks"]) block["parameters"]["Port"] = port;
    std::string path = directory.file("model-" + std::to_string(port) + ".json");
    std::ofstream(path) << model.dump(2);
    return path;
}

// std::system's result as an exit status: POSIX gives the wait status, with the status
// in its second byte; Windows gives the status itself.
int exitStatusOf(int systemResult) {
    return systemResult != 0 && systemResult % 256 == 0 ? systemResult / 256 : systemResult;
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
    return exitStatusOf(std::system(command.c_str()));
}

// The bytes of one run as the transport's own server role receives them.
Bytes referenceRun(const ScratchDirectory& directory, const std::string& simArguments) {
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
    WatchedText out;  // summaries (format none)
    WatchedText status;

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> boundAnnounced_{false};
    std::promise<int> bound_;
    std::thread runner_;
};

std::string recordingOf(const ScratchDirectory& directory, int connection) {
    return directory.file(connection == 1 ? "run.rec"
                                          : "run-" + std::to_string(connection) + ".rec");
}

TEST(RecvSimulations, TwentyRunsBackToBackAreRecordedByteForByte) {
    ScratchDirectory directory;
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
    ScratchDirectory directory;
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

int count(const std::string& text, const std::string& needle) {
    int found = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++found;
    return found;
}

// A receiver that takes the first message of a run, then resets the connection: what
// the simulation sends after that is lost.
int acceptAndResetAfterTheFirstMessage(SimProtocol& receiver) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    bool accepted = false;
    int port = receiver.localPort();
    while (!accepted && std::chrono::steady_clock::now() < deadline) {
        receiver.waitForData(100);
        accepted = receiver.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), port, 1);
    }
    while (accepted && receiver.recordsReceived() == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        receiver.waitForData(100);
        receiver.receiveData();
    }
    linger abortive = {1, 0};
    winsock::setsockopt(receiver.getConnectedSocket(), SOL_SOCKET, SO_LINGER,
                        reinterpret_cast<const char*>(&abortive), sizeof abortive);
    receiver.closeConnection();
    return accepted ? 1 : 0;
}

// What a script reads from wenlox-sim: the exit status, and the line after the run.
TEST(SimSends, ALossyRunIsStatedWithItsCountAndExits3) {
    ScratchDirectory directory;
    // Paced, so that most of the run's sends come well after a reset of its first moments.
    const std::string kRun = "--stop-time 1 --realtime=4";
    for (const char* receiverKind : {"whole", "none", "reset"}) {
        SCOPED_TRACE(receiverKind);
        const std::string which = receiverKind;
        std::string output = directory.file(which + ".out");
        int status = -1;
        if (which == "whole") {
            RecordingReceiver receiver(directory.file(which + ".rec"));
            ASSERT_NE(receiver.port, 0);
            status = runSimulator(modelFor(directory, receiver.port), kRun, output);
            EXPECT_TRUE(receiver.receiveRuns(1));
        } else {
            SimProtocol receiver(65535);
            receiver.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1);
            const std::string model = modelFor(directory, receiver.localPort());
            if (which == "none") receiver.closeConnection();  // nothing listens there now
            auto simulation =
                std::async(std::launch::async, [&] { return runSimulator(model, kRun, output); });
            if (which == "reset") {
                EXPECT_EQ(acceptAndResetAfterTheFirstMessage(receiver), 1);
            }
            status = simulation.get();
        }
        const std::string text = readText(output);
        const int failedLines = count(text, "error in sending data (");
        if (which == "whole") {
            EXPECT_EQ(status, 0) << text;
            EXPECT_EQ(failedLines, 0) << text;
            EXPECT_EQ(count(text, "wenlox-sim: no send failed\n"), 1) << text;
        } else {
            EXPECT_EQ(status, 3) << text;
            EXPECT_GT(failedLines, 0) << text;
            EXPECT_EQ(count(text, "wenlox-sim: " + std::to_string(failedLines) +
                                      " sends failed (the transport's \"error in sending "
                                      "data\" lines)\n"),
                      1)
                << text;
        }
    }
}

}  // namespace
