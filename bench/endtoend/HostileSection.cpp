#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BlockSender.h"
#include "HostileClients.h"
#include "Sections.h"
#include "Statistics.h"
#include "ToolReceiver.h"
#include "bench/platform/ChildProcess.h"
#include "bench/platform/CpuPlacement.h"
#include "tests/support/platform/DescriptorLimit.h"

namespace wenlox::bench {

namespace {

const int64_t kHostileConnections = 20000;
const double kHostileTarget = 1.2;
const int kBlocks = 3;
// About half a second of the block's sends with TCP_NODELAY.
const int64_t kHitsPerBlock = 100000;
// What this process keeps beside the children it starts.
const std::size_t kKeptByBench = 256;
const int kMaxAttackers = 8;
const std::chrono::milliseconds kAttackLimit(60000);
const int kRunLimitMs = 60000;
const char* const kViewPattern = "live view: http://[0-9.]+:([0-9]+)/";

struct SimulationTime {
    std::string problem;  // empty when the run went as it should
    double seconds = 0.0;
    int64_t hostileConnections = 0;
    std::string shortfall;  // why fewer than planned were opened
};

int64_t scaledHits(const Options& options) {
    return std::max<int64_t>(
        1000, static_cast<int64_t>(static_cast<double>(kHitsPerBlock) * options.scale));
}

std::string textOf(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string exitProblem(const char* tool, const ChildOutcome& outcome, const std::string& path) {
    if (!outcome.finished) return std::string(tool) + " did not finish in time";
    if (outcome.exitCode != 0)
        return std::string(tool) + " exited with " + std::to_string(outcome.exitCode) + " (see " +
               path + ")";
    return "";
}

// wenlox-sim's stream into wenlox-recv --once --view, from the simulation's
// start to the receiver's exit, which follows its handling of the last record;
// with a plan, beside that many half-sent requests held against the view.
SimulationTime timeSimulation(const Options& options, int64_t hitsPerBlock,
                              const AttackPlan* attackPlan) {
    static int runs = 0;
    const std::string name = options.workDirectory + "/hostile-run-" + std::to_string(++runs);
    SimulationTime result;
    ChildProcess receiver({options.toolDirectory + "/wenlox-recv", "--once", "--port", "0",
                           "--view", "127.0.0.1:0", "--format", "none"},
                          name + "-recv.out", name + "-recv.err", placement().receiverCpu);
    const int port = waitForPortInStatus(name + "-recv.err", receiver, kListeningPattern);
    const int viewPort = waitForPortInStatus(name + "-recv.err", receiver, kViewPattern);
    if (port == 0 || viewPort == 0) {
        result.problem = "wenlox-recv did not listen (see " + name + "-recv.err)";
        receiver.interrupt(2000);
        return result;
    }
    std::unique_ptr<HostileAttack> attack;
    if (attackPlan) {
        attack = std::make_unique<HostileAttack>(options.workDirectory, viewPort, *attackPlan);
        result.hostileConnections = attack->waitUntilHeld(kAttackLimit);
        result.problem = attack->problem();
        result.shortfall = attack->shortfall();
    }
    const std::string model = writeBlockModel(name + "-model.json", kBlocks, hitsPerBlock, port);
    const Clock::time_point start = Clock::now();
    ChildProcess simulation({options.toolDirectory + "/wenlox-sim", model}, "/dev/null",
                            name + "-sim.err", placement().senderCpu);
    const ChildOutcome simulated = simulation.wait(kRunLimitMs);
    const ChildOutcome received = receiver.wait(kRunLimitMs);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.problem.empty())
        result.problem = exitProblem("wenlox-sim", simulated, name + "-sim.err");
    if (result.problem.empty())
        result.problem = exitProblem("wenlox-recv", received, name + "-recv.err");
    if (result.problem.empty() &&
        textOf(name + "-recv.err").find("could not be accepted") != std::string::npos)
        result.problem = "the view could not accept every connection (see " + name + "-recv.err)";
    return result;
}

std::string secondsText(double seconds) { return fixed(seconds, 3) + " s"; }

}  // namespace

void reportHostile(Table& table, const Options& options) {
    const int64_t hitsPerBlock = scaledHits(options);
    // Children inherit the limit: each attacker holds its share, and the
    // receiver sizes the view's sessions by what it may hold.
    const std::size_t limit =
        test::raiseDescriptorLimit(static_cast<std::size_t>(kHostileConnections) + kKeptByBench);
    const AttackPlan plan =
        planAttack(kHostileConnections, static_cast<int64_t>(limit), kMaxAttackers);
    std::vector<double> alone, attacked, ratios;
    std::string problem;
    int64_t held = plan.connections;
    std::string shortfall =
        plan.connections < kHostileConnections ? "the descriptor limit allows no more" : "";
    // Both in every round, in turns of order, each round giving its own ratio.
    for (int round = 0; round < options.rounds && problem.empty(); ++round) {
        SimulationTime quiet, hostile;
        if (round % 2 == 0) {
            quiet = timeSimulation(options, hitsPerBlock, nullptr);
            hostile = timeSimulation(options, hitsPerBlock, &plan);
        } else {
            hostile = timeSimulation(options, hitsPerBlock, &plan);
            quiet = timeSimulation(options, hitsPerBlock, nullptr);
        }
        problem = !quiet.problem.empty() ? quiet.problem : hostile.problem;
        if (hostile.hostileConnections < held) {
            held = hostile.hostileConnections;
            if (shortfall.empty())
                shortfall =
                    hostile.shortfall.empty() ? "the rest could not be opened" : hostile.shortfall;
        }
        alone.push_back(quiet.seconds);
        attacked.push_back(hostile.seconds);
        if (quiet.seconds > 0.0) ratios.push_back(hostile.seconds / quiet.seconds);
    }
    const std::string run = "wenlox-sim " + std::to_string(kBlocks) + " x " +
                            std::to_string(hitsPerBlock) +
                            " hits into wenlox-recv --view --format none";
    const double ratio = median(ratios);
    const bool full = held >= kHostileConnections;
    std::string attackText =
        std::to_string(held) + " half-sent HTTP requests held open to the view";
    if (!full) attackText += " (of " + std::to_string(kHostileConnections) + ": " + shortfall + ")";
    table.add({"f. hostile", run + ", alone",
               problem.empty() ? secondsText(median(alone)) : "failed: " + problem, "", "", ""});
    table.add({"f. hostile", "the same beside " + attackText,
               problem.empty() ? secondsText(median(attacked)) : "failed: " + problem,
               secondsText(median(alone)) + " (alone)", fixed(ratio, 2),
               verdict("<= 1.2x alone, 20000 connections",
                       problem.empty() && full && ratio <= kHostileTarget)});
}

}  // namespace wenlox::bench
