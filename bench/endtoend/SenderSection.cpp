#include <string>
#include <vector>

#include "BlockSender.h"
#include "Floors.h"
#include "Sections.h"
#include "Statistics.h"

namespace wenlox::bench {

namespace {

// The block's connection keeps the transport's default: TCP_NODELAY on.
const bool kBlockNoDelay = true;
const double kSenderTarget = 0.9;
// Coordinate records per run: about half a second of sends with TCP_NODELAY.
const int64_t kRecordsPerRun = 200000;
const int kBlockCounts[] = {1, 3, 50, 256};

int64_t scaled(int64_t count, const Options& options) {
    return std::max<int64_t>(1000,
                             static_cast<int64_t>(static_cast<double>(count) * options.scale));
}

std::string noDelayText(bool noDelay) {
    return std::string("TCP_NODELAY ") + (noDelay ? "on" : "off");
}

void reportBlocks(Table& table, const Options& options, Findings& findings, int blocks) {
    const int64_t hitsPerBlock = std::max<int64_t>(10, scaled(kRecordsPerRun, options) / blocks);
    std::vector<double> blockRates, floorRates, sendCosts, ratios;
    std::string problem;
    // Block and floor run back to back, in turns of order, and each round
    // gives its own ratio: neighbours come and go within seconds, so a ratio
    // of two runs made together is steadier than a ratio of medians.
    for (int round = 0; round < options.rounds; ++round) {
        BlockRun run;
        SendFloor floor;
        const int64_t records = blocks * hitsPerBlock;
        if (round % 2 == 0) {
            run = runBlocksThroughEngine(options.toolDirectory, options.workDirectory, blocks,
                                         hitsPerBlock);
            floor = measureSendFloorInChild(options.workDirectory, records, kBlockNoDelay);
        } else {
            floor = measureSendFloorInChild(options.workDirectory, records, kBlockNoDelay);
            run = runBlocksThroughEngine(options.toolDirectory, options.workDirectory, blocks,
                                         hitsPerBlock);
        }
        if (!run.ok && problem.empty()) problem = run.problem;
        if (!floor.ok && problem.empty()) problem = "the floor's stream was incomplete";
        findings.simulatorPeakKb = std::max(findings.simulatorPeakKb, run.peakResidentKb);
        blockRates.push_back(run.recordsPerSecond);
        floorRates.push_back(floor.recordsPerSecond);
        sendCosts.push_back(floor.nanosecondsPerSend);
        if (floor.recordsPerSecond > 0.0)
            ratios.push_back(run.recordsPerSecond / floor.recordsPerSecond);
    }
    const double blockRate = median(blockRates);
    const double floorRate = median(floorRates);
    findings.blockRecordsPerSecond = std::max(findings.blockRecordsPerSecond, blockRate);
    const double ratio = median(ratios);
    table.add({"a. sender",
               "block via wenlox-sim, " + std::to_string(blocks) + " x " +
                   std::to_string(hitsPerBlock) + " hits, " + noDelayText(kBlockNoDelay),
               problem.empty() ? ratePerSecond(blockRate) : "failed: " + problem,
               ratePerSecond(floorRate) + " (" + fixed(median(sendCosts), 0) + " ns/send)",
               fixed(ratio, 2),
               verdict(">= 0.90 of floor", problem.empty() && ratio >= kSenderTarget)});
}

void reportSenderFloor(Table& table, const Options& options) {
    const int64_t count = scaled(1000000, options);
    SendFloor floor = measureSendFloorInChild(options.workDirectory, count, !kBlockNoDelay);
    table.add({"a. sender",
               "floor: 40-byte send() loop, " + noDelayText(!kBlockNoDelay) + " (for comparison)",
               ratePerSecond(floor.recordsPerSecond) + (floor.ok ? "" : " (incomplete)"),
               fixed(floor.nanosecondsPerSend, 0) + " ns/send", "", ""});
}

}  // namespace

void reportSender(Table& table, const Options& options, Findings& findings) {
    for (int blocks : kBlockCounts) reportBlocks(table, options, findings, blocks);
    reportSenderFloor(table, options);
}

}  // namespace wenlox::bench
