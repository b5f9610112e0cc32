#include <memory>
#include <string>
#include <vector>

#include "Sections.h"
#include "Statistics.h"
#include "Streams.h"
#include "engine/Engine.h"
#include "host/engine/HostError.h"

namespace wenlox::bench {

namespace {

const double kPeriod = 0.001;
const double kEngineTarget = 100e-9;

// Blocks shaped like the wenlox block (nine inputs) whose mdlOutputs does nothing.
wenlox::host::Model idleModel(int blocks, int64_t hitsPerBlock) {
    using namespace wenlox::host;
    Model model;
    model.stopTime = (static_cast<double>(hitsPerBlock) - 0.5) * kPeriod;
    for (int i = 0; i < blocks; ++i) {
        Block block;
        block.name = "idle " + std::to_string(i);
        block.parameters.push_back(Parameter::of(ArrayValue::number(kPeriod)));
        for (int k = 0; k < 9; ++k) block.inputs.push_back(Source::constant(k));
        model.blocks.push_back(block);
    }
    return model;
}

}  // namespace

void reportEngine(Table& table, const Options& options) {
    std::shared_ptr<wenlox::host::MexModule> module;
    try {
        module = wenlox::host::loadMexModule(options.toolDirectory + "/idle_block.mexa64");
    } catch (const wenlox::host::HostError& error) {
        table.add({"engine", "cost per block hit, idle module",
                   std::string("failed: ") + error.what(), "", "", ""});
        return;
    }
    for (int blocks : {1, 50}) {
        const int64_t hitsPerBlock =
            std::max<int64_t>(100, static_cast<int64_t>(1000000 * options.scale) / blocks);
        wenlox::host::Model model = idleModel(blocks, hitsPerBlock);
        std::vector<double> perHit;
        std::string problem;
        for (int round = 0; round < options.rounds; ++round) {
            const Clock::time_point start = Clock::now();
            wenlox::host::RunResult result = wenlox::host::runModel(*module, model);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            uint64_t hits = 0;
            for (const auto& block : result.blocks) hits += block.hits;
            if (!result.ok || hits == 0) problem = result.ok ? "no hits" : result.error;
            perHit.push_back(hits > 0 ? seconds / static_cast<double>(hits) : 0.0);
        }
        const double cost = median(perHit);
        table.add({"engine",
                   "cost per block hit, " + std::to_string(blocks) + " idle blocks x " +
                       std::to_string(hitsPerBlock) + " hits",
                   problem.empty() ? fixed(cost * 1e9, 1) + " ns" : "failed: " + problem, "", "",
                   verdict("< 100 ns", problem.empty() && cost < kEngineTarget)});
    }
}

void reportMemory(Table& table, const Findings& findings) {
    table.add({"d. memory", "peak resident size of wenlox-sim during a.",
               std::to_string(findings.simulatorPeakKb / 1024) + " MiB (" +
                   std::to_string(findings.simulatorPeakKb) + " KiB)",
               "", "", ""});
    table.add({"d. memory", "peak resident size of wenlox-recv during b.",
               std::to_string(findings.receiverPeakKb / 1024) + " MiB (" +
                   std::to_string(findings.receiverPeakKb) + " KiB)",
               "", "", ""});
}

}  // namespace wenlox::bench
