#include "ToolReceiver.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "bench/platform/CpuPlacement.h"

namespace wenlox::bench {

namespace {

const std::chrono::seconds kListenLimit(10);
const int kRunLimitMs = 60000;

}  // namespace

int waitForPortInStatus(const std::string& statusPath, const ChildProcess& tool,
                        const std::string& pattern) {
    const std::regex announced(pattern);
    const Clock::time_point deadline = Clock::now() + kListenLimit;
    while (Clock::now() < deadline && tool.running()) {
        std::ifstream status(statusPath);
        std::stringstream text;
        text << status.rdbuf();
        std::smatch match;
        const std::string content = text.str();
        if (std::regex_search(content, match, announced)) return std::stoi(match[1].str());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

ToolDrain drainWithRecvTool(const std::string& toolDirectory, const std::string& workDirectory,
                            const std::string& format,
                            const std::function<SendLoopResult(int port)>& send,
                            const std::vector<std::string>& arguments) {
    ToolDrain drain;
    // A file of its own per run: an earlier run's status lines would name a
    // port that is closed by now.
    static int runs = 0;
    const std::string statusPath =
        workDirectory + "/wenlox-recv-" + format + "-" + std::to_string(++runs) + ".err";
    std::vector<std::string> command{
        toolDirectory + "/wenlox-recv", "--once", "--port", "0", "--format", format};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess tool(command, "/dev/null", statusPath, placement().receiverCpu);
    const int port = waitForPortInStatus(statusPath, tool, kListeningPattern);
    if (port == 0) {
        drain.problem = "wenlox-recv did not listen (see " + statusPath + ")";
        drain.peakResidentKb = tool.interrupt(2000).peakResidentKb;
        return drain;
    }
    const Clock::time_point start = Clock::now();
    drain.sent = send(port);
    ChildOutcome outcome = tool.wait(kRunLimitMs);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    drain.peakResidentKb = outcome.peakResidentKb;
    drain.recordsPerSecond = static_cast<double>(drain.sent.sends) / seconds;
    if (!drain.sent.ok) {
        drain.problem = "the sender did not finish";
    } else if (!outcome.finished) {
        drain.problem = "wenlox-recv did not finish in time";
    } else if (outcome.exitCode != 0) {
        drain.problem = "wenlox-recv exited with " + std::to_string(outcome.exitCode);
    }
    drain.ok = drain.problem.empty();
    return drain;
}

}  // namespace wenlox::bench
