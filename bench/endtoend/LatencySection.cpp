#include <chrono>
#include <string>

#include "Latency.h"
#include "Sections.h"
#include "Statistics.h"

namespace bench {

namespace {

struct NamedPattern {
    const char* name;
    LatencyPattern pattern;
    bool burst;  // the target applies to bursts with TCP_NODELAY
};

const double kBurstP99Target = 200e-6;

std::string summary(const std::vector<double>& seconds) {
    return "p50 " + microseconds(median(seconds)) + ", p99 " +
           microseconds(quantile(seconds, 0.99)) + ", max " + microseconds(maximum(seconds));
}

}  // namespace

void reportLatency(Table& table, const Options& options) {
    using std::chrono::microseconds;
    auto ticks = [&](int count) { return std::max(20, static_cast<int>(count * options.scale)); };
    const NamedPattern patterns[] = {
        {"steady 10 kHz", {1, microseconds(100), ticks(10000)}, false},
        {"bursts of 3 at 100 Hz", {3, microseconds(10000), ticks(200)}, true},
        {"bursts of 50 at 100 Hz", {50, microseconds(10000), ticks(200)}, true},
    };
    for (const NamedPattern& named : patterns) {
        for (bool noDelay : {true, false}) {
            LatencyResult result = measureLatency(named.pattern, noDelay);
            std::string target;
            if (named.burst && noDelay)
                target = verdict("p99 < 200 us",
                                 result.ok && quantile(result.seconds, 0.99) < kBurstP99Target);
            table.add({"c. latency",
                       std::string("sendData to receiveData, ") + named.name + ", TCP_NODELAY " +
                           (noDelay ? "on" : "off"),
                       result.ok ? summary(result.seconds) : "failed: records lost or late", "", "",
                       target});
        }
    }
}

}  // namespace bench
