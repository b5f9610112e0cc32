// wenlox-bench: the block, the transport and the receiver against the floors of
// this machine's loopback, measured in one run and printed as one table.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "Floors.h"
#include "Statistics.h"
#include "Table.h"

namespace {

using namespace bench;

struct Options {
    double scale = 1.0;  // multiplies every record count; below 1 for a quick look
    int rounds = 3;      // repeats of each figure; the table shows medians
};

void reportFloors(Table& table, const Options& options) {
    for (bool noDelay : {true, false}) {
        std::vector<double> rates, costs;
        bool ok = true;
        for (int round = 0; round < options.rounds; ++round) {
            SendFloor floor = measureSendFloor(
                static_cast<int64_t>((noDelay ? 200000 : 1000000) * options.scale), noDelay);
            ok = ok && floor.ok;
            rates.push_back(floor.recordsPerSecond);
            costs.push_back(floor.nanosecondsPerSend);
        }
        table.add({"floor",
                   std::string("40-byte send() loop, TCP_NODELAY ") + (noDelay ? "on" : "off"),
                   ratePerSecond(median(rates)) + (ok ? "" : " (incomplete)"),
                   fixed(median(costs), 0) + " ns/send", "", ""});
    }
    std::vector<double> rates;
    for (int round = 0; round < options.rounds; ++round)
        rates.push_back(
            measureReceiveFloor(static_cast<int64_t>(10000000 * options.scale)).recordsPerSecond);
    table.add({"floor", "recv() loop of 64 KiB reads, 64 KiB sends", ratePerSecond(median(rates)),
               "", "", ""});
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app("Measures wenlox against the loopback floors of this machine");
    app.add_option("--scale", options.scale, "multiplies every record count (default 1)")
        ->check(CLI::Range(0.001, 100.0));
    app.add_option("--rounds", options.rounds, "repeats of each figure (default 3)")
        ->check(CLI::Range(1, 20));
    CLI11_PARSE(app, argc, argv);

    Table table;
    try {
        reportFloors(table, options);
    } catch (const std::exception& error) {
        std::cerr << "wenlox-bench: " << error.what() << '\n';
        return 1;
    }
    std::cout << "machine: " << std::thread::hardware_concurrency() << " cores\n\n";
    table.print(std::cout);
    return 0;
}
