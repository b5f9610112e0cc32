#include <string>
#include <vector>

#include "Floors.h"
#include "Sections.h"
#include "Statistics.h"

namespace bench {

namespace {

// The block's connection keeps the transport's default: TCP_NODELAY on.
const bool kBlockNoDelay = true;

int64_t scaled(int64_t count, const Options& options) {
    return std::max<int64_t>(1000,
                             static_cast<int64_t>(static_cast<double>(count) * options.scale));
}

struct FloorFigures {
    bool ok = true;
    std::vector<double> rates;
    std::vector<double> nanosecondsPerSend;
};

FloorFigures sendFloor(int64_t count, bool noDelay, int rounds) {
    FloorFigures figures;
    for (int round = 0; round < rounds; ++round) {
        SendFloor floor = measureSendFloor(count, noDelay);
        figures.ok = figures.ok && floor.ok;
        figures.rates.push_back(floor.recordsPerSecond);
        figures.nanosecondsPerSend.push_back(floor.nanosecondsPerSend);
    }
    return figures;
}

std::string noDelayText(bool noDelay) {
    return std::string("TCP_NODELAY ") + (noDelay ? "on" : "off");
}

}  // namespace

void reportSenderFloors(Table& table, const Options& options, Findings& findings) {
    for (bool noDelay : {kBlockNoDelay, !kBlockNoDelay}) {
        FloorFigures figures =
            sendFloor(scaled(noDelay ? 200000 : 1000000, options), noDelay, options.rounds);
        const double rate = median(figures.rates);
        findings.fastestSenderPerSecond = std::max(findings.fastestSenderPerSecond, rate);
        table.add({"a. sender",
                   "floor: 40-byte send() loop, " + noDelayText(noDelay) + ", " +
                       fixed(median(figures.nanosecondsPerSend), 0) + " ns/send",
                   ratePerSecond(rate) + (figures.ok ? "" : " (incomplete)"), "", "", ""});
    }
}

void reportSender(Table& table, const Options& options, Findings& findings) {
    reportSenderFloors(table, options, findings);
}

}  // namespace bench
