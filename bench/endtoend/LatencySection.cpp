#include <chrono>
#include <string>

#include "Latency.h"
#include "Sections.h"
#include "Statistics.h"

namespace wenlox::bench {

namespace {

struct NamedPattern {
    const char* name;
    LatencyPattern pattern;
    bool burst;  // the target applies to bursts with TCP_NODELAY
};

const double kBurstP99Target = 200e-6;

std::string summary(const LatencyResult& result) {
    if (!result.ok) return "failed: records lost or late";
    return "p50 " + microseconds(median(result.seconds)) + ", p99 " +
           microseconds(quantile(result.seconds, 0.99)) + ", max " +
           microseconds(maximum(result.seconds));
}

void reportPattern(Table& table, const NamedPattern& named, bool noDelay) {
    // Floor first, then the transport, back to back, so that both meet the same neighbours.
    LatencyResult floor = measureLatencyFloor(named.pattern, noDelay);
    LatencyResult transport = measureLatency(named.pattern, noDelay);
    const double p99 = quantile(transport.seconds, 0.99);
    const double floorP99 = quantile(floor.seconds, 0.99);
    std::string target;
    if (named.burst && noDelay)
        target = verdict("p99 < 200 us", transport.ok && p99 < kBurstP99Target);
    table.add({"c. latency",
               std::string("sendData to receiveData, ") + named.name + ", TCP_NODELAY " +
                   (noDelay ? "on" : "off"),
               summary(transport), summary(floor),
               transport.ok && floor.ok && floorP99 > 0.0 ? "p99 " + fixed(p99 / floorP99, 2) : "",
               target});
}

}  // namespace

void reportLatency(Table& table, const Options& options) {
    using std::chrono::microseconds;
    auto ticks = [&](int count) { return std::max(20, static_cast<int>(count * options.scale)); };
    const NamedPattern patterns[] = {
        {"steady 10 kHz", {1, microseconds(100), ticks(10000)}, false},
        {"bursts of 3 at 100 Hz", {3, microseconds(10000), ticks(300)}, true},
        {"bursts of 50 at 100 Hz", {50, microseconds(10000), ticks(300)}, true},
    };
    for (const NamedPattern& named : patterns)
        for (bool noDelay : {true, false}) reportPattern(table, named, noDelay);
}

}  // namespace wenlox::bench
