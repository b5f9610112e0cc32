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
const char* const kToolFormats[] = {"none", "jsonl"};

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

// The tool's own ceiling: the fastest sender there is.
void reportToolCeiling(Table& table, const Options& options, Findings& findings,
                       const std::string& format, double floorRate) {
    const int64_t records = scaled(format == "none" ? 10000000 : 1000000, options);
    ToolDrain drain =
        drainWithRecvTool(options.toolDirectory, options.workDirectory, format,
                          [&](int port) { return sendInLargeChunks(port, records, kSendLimit); });
    findings.receiverPeakKb = std::max(findings.receiverPeakKb, drain.peakResidentKb);
    table.add({"b. receiver", "wenlox-recv --format " + format + " > /dev/null, 64 KiB sends",
               drain.ok ? ratePerSecond(drain.recordsPerSecond) : "failed: " + drain.problem,
               ratePerSecond(floorRate), fixed(drain.recordsPerSecond / floorRate, 2), ""});
}

// Does the tool keep up with the fastest record-by-record sender? The sender's
// rate into the tool against its rate into a plain drain, and the backlog in
// the sender's kernel, which grows when the receiver falls behind.
void reportToolKeepsUp(Table& table, const Options& options, Findings& findings,
                       const std::string& format) {
    const int64_t records = scaled(1000000, options);
    auto send = [&](int port) { return sendRecordByRecord(port, records, false, kSendLimit); };
    std::vector<double> toolRates, floorRates;
    std::string problem;
    long backlog = 0;
    for (int round = 0; round < options.rounds; ++round) {
        ToolDrain drain =
            drainWithRecvTool(options.toolDirectory, options.workDirectory, format, send);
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
    table.add({"b. receiver",
               "40-byte send() loop, TCP_NODELAY off, into wenlox-recv --format " + format,
               problem.empty() ? ratePerSecond(toolRate) + ", backlog <= " + kilobytes(backlog)
                               : "failed: " + problem,
               ratePerSecond(floorRate) + " (into recv() loop)", fixed(ratio, 2),
               format == "none"
                   ? verdict("keeps up: >= 0.90 of floor, backlog < 1 MiB",
                             problem.empty() && ratio >= kKeepsUpTarget && backlog < kSteadyBacklog)
                   : ""});
}

}  // namespace

void reportReceiver(Table& table, const Options& options, Findings& findings) {
    double floorRate = 0.0;
    reportTransport(table, options, findings, floorRate);
    for (const char* format : kToolFormats) {
        reportToolCeiling(table, options, findings, format, floorRate);
        reportToolKeepsUp(table, options, findings, format);
    }
}

}  // namespace wenlox::bench
