#include <string>
#include <vector>

#include "Floors.h"
#include "Sections.h"
#include "Statistics.h"
#include "TransportReceiver.h"

namespace bench {

namespace {

const double kReceiverOverBlockTarget = 5.0;

int64_t scaled(int64_t count, const Options& options) {
    return std::max<int64_t>(1000,
                             static_cast<int64_t>(static_cast<double>(count) * options.scale));
}

}  // namespace

void reportReceiver(Table& table, const Options& options, Findings& findings) {
    const int64_t records = scaled(10000000, options);
    std::vector<double> floorRates, transportRates;
    bool ok = true;
    // Alternate the two, so that a noisy neighbour hurts both alike.
    for (int round = 0; round < options.rounds; ++round) {
        ReceiveFloor floor = measureReceiveFloor(records);
        TransportDrain drain = drainLargeChunksWithReceiveData(records);
        ok = ok && floor.ok && drain.ok;
        floorRates.push_back(floor.recordsPerSecond);
        transportRates.push_back(drain.recordsPerSecond);
    }
    const double floorRate = median(floorRates);
    const double transportRate = median(transportRates);
    table.add({"b. receiver", "floor: recv() loop of 64 KiB reads, 64 KiB sends",
               ratePerSecond(floorRate), "", "", ""});
    std::string target;
    if (findings.blockRecordsPerSecond > 0.0)
        target =
            verdict(">= 5x block (" + ratePerSecond(findings.blockRecordsPerSecond) + ")",
                    transportRate >= kReceiverOverBlockTarget * findings.blockRecordsPerSecond);
    table.add({"b. receiver", "receiveData, 64 KiB sends",
               ratePerSecond(transportRate) + (ok ? "" : " (records lost)"),
               ratePerSecond(floorRate), fixed(transportRate / floorRate, 2), target});
}

}  // namespace bench
