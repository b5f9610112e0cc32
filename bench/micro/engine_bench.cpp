// The engine's own cost per block hit: a model of blocks whose mdlOutputs does
// nothing, run from registration to termination.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench/platform/ChildProcess.h"
#include "engine/Engine.h"

namespace {

using namespace wenlox::host;

const double kPeriod = 0.001;

std::shared_ptr<MexModule> idleModule() {
    static std::shared_ptr<MexModule> module =
        loadMexModule(wenlox::bench::executableDirectory() + "/idle_block.mexa64");
    return module;
}

// Arguments: blocks, and signals on each block's input port (9 as the wenlox
// block has; 0 shows the cost of the port itself).
Model idleModel(int blocks, int inputs, int64_t hitsPerBlock) {
    Model model;
    model.stopTime = static_cast<double>(hitsPerBlock - 1) * kPeriod;
    for (int i = 0; i < blocks; ++i) {
        Block block;
        block.name = "idle " + std::to_string(i);
        block.parameters.push_back(Parameter::of(ArrayValue::number(kPeriod)));
        for (int k = 0; k < inputs; ++k) block.inputs.push_back(Source::constant(k));
        model.blocks.push_back(block);
    }
    return model;
}

void BM_EngineBlockHit(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0));
    const int inputs = static_cast<int>(state.range(1));
    const int64_t hitsPerBlock = 1000000 / blocks;
    Model model = idleModel(blocks, inputs, hitsPerBlock);
    std::shared_ptr<MexModule> module = idleModule();
    uint64_t hits = 0;
    for (auto _ : state) {
        RunResult result = runModel(*module, model);
        if (!result.ok) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        hits = 0;
        for (const BlockReport& block : result.blocks) hits += block.hits;
    }
    // Seconds per hit, shown in ns: the whole run (registration and
    // termination too) over its hits, which is what a long simulation pays.
    state.counters["per_hit"] = benchmark::Counter(
        static_cast<double>(hits),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_EngineBlockHit)
    ->ArgsProduct({{1, 3, 50, 256}, {9}})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);
