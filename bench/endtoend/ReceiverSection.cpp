#include <string>
#include <vector>

#include "Floors.h"
#include "Sections.h"
#include "Statistics.h"
#include "ToolReceiver.h"
#include "TransportReceiver.h"

namespace wenlox::bench {

namespace {

const double kReceiverOverBlockTarget = 5.0;
const double kKeepsUpTarget = 0.9;
// A receiver that keeps up leaves a few segments in flight; one that falls
// behind lets the sender's queue fill to the socket's limit of a few MiB.
const long kSteadyBacklog = 1024 * 1024;
const std::chrono::milliseconds kSendLimit(30000);
// An outlet's rate with the fastest sender, against --format none's in the same run.
const double kOutletOverNoneTarget = 0.1;

// One way of running wenlox-recv: its label in the table, --format, further arguments,
// and the least share of --format none's rate it must reach with 64 KiB sends (0: none).
struct ToolRun {
    std::string label;
    std::string format;
    std::vector<std::string> arguments;
    double ceilingTarget = 0.0;
};

int64_t scaled(int64_t count, const Options& options) {
    return std::max<int64_t>(1000,
                             static_cast<int64_t>(static_cast<double>(count) * options.scale));
}

std::string kilobytes(long bytes) { return std::to_string(bytes / 1024) + " KiB"; }

void reportTransport(Table& table, const Options& options, const Findings& findings,
                     double& floorRate) {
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
    floorRate = median(floorRates);
    const double transportRate = median(transportRates);
    table.add({"b. receiver", "floor: recv() loop of 64 KiB reads, 64 KiB sends",
               ratePerSecond(floorRate), "", "", ""});
    std::string target;
    if (findings.blockRecordsPerSecond > 0.0)
        target = verdict(
            ">= 5x block (" + ratePerSecond(findings.blockRecordsPerSecond) + ")",
            ok && transportRate >= kReceiverOverBlockTarget * findings.blockRecordsPerSecond);
    table.add({"b. receiver", "receiveData, 64 KiB sends",
               ratePerSecond(transportRate) + (ok ? "" : " (records lost)"),
               ratePerSecond(floorRate), fixed(transportRate / floorRate, 2), target});
}

// The tool's own ceiling: the fastest sender there is. Returns its rate; `floorName` and
// `floorRate` name what it is measured against.
double reportToolCeiling(Table& table, const Options& options, Findings& findings,
                         const ToolRun& run, const std::string& floorName, double floorRate) {
    const int64_t records =
        scaled(run.format == "none" && run.arguments.empty() ? 10000000 : 1000000, options);
    std::vector<double> rates;
    std::string problem;
    const int rounds = run.arguments.empty() && run.format == "none" ? 1 : options.rounds;
    for (int round = 0; round < rounds; ++round) {
        ToolDrain drain = drainWithRecvTool(
            options.toolDirectory, options.workDirectory, run.format,
            [&](int port) { return sendInLargeChunks(port, records, kSendLimit); }, run.arguments);
        findings.receiverPeakKb = std::max(findings.receiverPeakKb, drain.peakResidentKb);
        if (!drain.ok && problem.empty()) problem = drain.problem;
        rates.push_back(drain.recordsPerSecond);
    }
    const double rate = median(rates);
    const double ratio = rate / floorRate;
    table.add({"b. receiver", run.label + " > /dev/null, 64 KiB sends",
               problem.empty() ? ratePerSecond(rate) : "failed: " + problem,
               ratePerSecond(floorRate) + floorName, fixed(ratio, 2),
               run.ceilingTarget > 0.0
                   ? verdict(">= " + fixed(run.ceilingTarget, 1) + " of --format none",
                             problem.empty() && ratio >= run.ceilingTarget)
                   : ""});
    return rate;
}

// Does the tool keep up with the fastest record-by-record sender? The sender's
// rate into the tool against its rate into a plain drain, and the backlog in
// the sender's kernel, which grows when the receiver falls behind.
void reportToolKeepsUp(Table& table, const Options& options, Findings& findings,
                       const ToolRun& run) {
    const int64_t records = scaled(1000000, options);
    auto send = [&](int port) { return sendRecordByRecord(port, records, false, kSendLimit); };
    std::vector<double> toolRates, floorRates;
    std::string problem;
    long backlog = 0;
    for (int round = 0; round < options.rounds; ++round) {
        ToolDrain drain = drainWithRecvTool(options.toolDirectory, options.workDirectory,
                                            run.format, send, run.arguments);
        if (!drain.ok && problem.empty()) problem = drain.problem;
        findings.receiverPeakKb = std::max(findings.receiverPeakKb, drain.peakResidentKb);
        toolRates.push_back(1e9 / drain.sent.nanosecondsPerSend);
        backlog = std::max(backlog, drain.sent.backlogSecondHalf);
        LargeReadReceiver plain(0, kSendLimit);
        floorRates.push_back(1e9 / send(plain.port()).nanosecondsPerSend);
        plain.finish();
    }
    const double toolRate = median(toolRates), floorRate = median(floorRates);
    const double ratio = toolRate / floorRate;
    table.add({"b. receiver", "40-byte send() loop, TCP_NODELAY off, into " + run.label,
               problem.empty() ? ratePerSecond(toolRate) + ", backlog <= " + kilobytes(backlog)
                               : "failed: " + problem,
               ratePerSecond(floorRate) + " (into recv() loop)", fixed(ratio, 2),
               verdict("keeps up: >= 0.90 of floor, backlog < 1 MiB",
                       problem.empty() && ratio >= kKeepsUpTarget && backlog < kSteadyBacklog)});
}

}  // namespace

void reportReceiver(Table& table, const Options& options, Findings& findings) {
    double floorRate = 0.0;
    reportTransport(table, options, findings, floorRate);
    const ToolRun none{"wenlox-recv --format none", "none", {}, 0.0};
    const ToolRun jsonl{"wenlox-recv --format jsonl", "jsonl", {}, kOutletOverNoneTarget};
    const ToolRun mcap{"wenlox-recv --format none --record run.mcap",
                       "none",
                       {"--record", options.workDirectory + "/bench-run.mcap"},
                       kOutletOverNoneTarget};
    const double noneRate = reportToolCeiling(table, options, findings, none, "", floorRate);
    reportToolKeepsUp(table, options, findings, none);
    reportToolCeiling(table, options, findings, jsonl, " (--format none)", noneRate);
    reportToolKeepsUp(table, options, findings, jsonl);
    reportToolCeiling(table, options, findings, mcap, " (--format none)", noneRate);
}

}  // namespace wenlox::bench
