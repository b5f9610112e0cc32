// The parts of the table, each measured against its floor in the same run.
#ifndef WENLOX_BENCH_ENDTOEND_SECTIONS_H
#define WENLOX_BENCH_ENDTOEND_SECTIONS_H

#include <string>

#include "Table.h"

namespace wenlox::bench {

struct Options {
    double scale = 1.0;         // multiplies every record count; below 1 for a quick look
    int rounds = 5;             // repeats of each throughput figure; the table shows medians
    std::string toolDirectory;  // where wenlox-sim, wenlox-recv and the modules lie
    std::string workDirectory;  // models and the tools' error output of this run
};

// What one section learns that a later one is read against.
struct Findings {
    double blockRecordsPerSecond = 0.0;  // the block's best rate in the sender section
    long simulatorPeakKb = 0;            // wenlox-sim, over the sender section
    long receiverPeakKb = 0;             // wenlox-recv, over the receiver section
};

void reportSender(Table& table, const Options& options, Findings& findings);
void reportReceiver(Table& table, const Options& options, Findings& findings);
void reportLatency(Table& table, const Options& options);
void reportEngine(Table& table, const Options& options);
// A simulation into the receiver and its live view, alone and beside 20000
// half-sent HTTP requests to the view.
void reportHostile(Table& table, const Options& options);
void reportMemory(Table& table, const Findings& findings);

}  // namespace wenlox::bench

#endif
