// wenlox-bench: the block, the transport and the receiver against the floors of
// this machine's loopback, measured in one run and printed as one table.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Floors.h"
#include "HostileClients.h"
#include "Sections.h"
#include "bench/platform/ChildProcess.h"
#include "bench/platform/CpuPlacement.h"
#include "bench/platform/QuietStdout.h"
#include "net/NetworkException.h"

namespace {

namespace fs = std::filesystem;

// "R,S" pins receivers to CPU R and senders to CPU S; "none" leaves both to
// the scheduler; empty picks the last two CPUs this process may use.
bool choosePlacement(const std::string& text, wenlox::bench::Placement& placement) {
    if (text == "none") return true;
    if (text.empty()) {
        std::vector<int> cpus = wenlox::bench::allowedCpus();
        if (cpus.size() >= 2) placement = {cpus[cpus.size() - 1], cpus[cpus.size() - 2]};
        return true;
    }
    const std::string::size_type comma = text.find(',');
    if (comma == std::string::npos) return false;
    try {
        placement = {std::stoi(text.substr(0, comma)), std::stoi(text.substr(comma + 1))};
    } catch (const std::exception&) {
        return false;
    }
    return placement.receiverCpu >= 0 && placement.senderCpu >= 0;
}

std::string placementText(const wenlox::bench::Placement& placement) {
    if (placement.receiverCpu < 0) return "receivers and senders placed by the scheduler";
    return "receivers on CPU " + std::to_string(placement.receiverCpu) + ", senders on CPU " +
           std::to_string(placement.senderCpu);
}

bool selected(const std::string& sections, char section) {
    return sections.find(section) != std::string::npos;
}

// Fills the table; false (with the reason on standard error) when a
// measurement could not be set up at all.
bool measure(const wenlox::bench::Options& options, const std::string& sections,
             wenlox::bench::Table& table) {
    wenlox::bench::Findings findings;
    try {
        // The transport prints a line per listen and accept attempt.
        wenlox::bench::QuietStdout quiet;
        if (selected(sections, 'a')) wenlox::bench::reportSender(table, options, findings);
        if (selected(sections, 'b')) wenlox::bench::reportReceiver(table, options, findings);
        if (selected(sections, 'c')) wenlox::bench::reportLatency(table, options);
        if (selected(sections, 'e')) wenlox::bench::reportEngine(table, options);
        if (selected(sections, 'f')) wenlox::bench::reportHostile(table, options);
        if (selected(sections, 'd')) wenlox::bench::reportMemory(table, findings);
        return true;
    } catch (const std::exception& error) {
        std::cerr << "wenlox-bench: " << error.what() << '\n';
    } catch (NetworkException* error) {
        std::cerr << "wenlox-bench: " << error->getMessage() << '\n';
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    wenlox::bench::Options options;
    options.toolDirectory = wenlox::bench::executableDirectory();
    std::string sections = "abcdef";
    CLI::App app("Measures wenlox against the loopback floors of this machine");
    app.add_option("--scale", options.scale, "multiplies every record count (default 1)")
        ->check(CLI::Range(0.001, 100.0));
    app.add_option("--rounds", options.rounds, "repeats of each throughput figure (default 5)")
        ->check(CLI::Range(1, 20));
    app.add_option("--only", sections,
                   "sections to run: a sender, b receiver, c latency, d memory (of a and b), "
                   "e engine, f hostile HTTP connections at the view (default abcdef)");
    std::string cpus;
    app.add_option("--cpus", cpus,
                   "R,S: receivers on CPU R, senders on CPU S (default: the last two CPUs); "
                   "none: wherever the scheduler puts them");
    app.add_option(
        "--tools", options.toolDirectory,
        "folder of wenlox-sim, wenlox-recv and the modules (default: beside this program)");
    // Hidden: the child side of the send floor (see Floors.h) and of the
    // attack on the view (see HostileClients.h).
    int floorPort = 0;
    int hostileViewPort = 0;
    int64_t childCount = 0;
    int floorNoDelay = 1;
    app.add_option("--floor-sender", floorPort)->group("");
    app.add_option("--hostile-view", hostileViewPort)->group("");
    app.add_option("--count", childCount)->group("");
    app.add_option("--no-delay", floorNoDelay)->group("");
    CLI11_PARSE(app, argc, argv);
    if (floorPort != 0)
        return wenlox::bench::runFloorSender(floorPort, childCount, floorNoDelay != 0);
    if (hostileViewPort != 0) return wenlox::bench::runHostileClients(hostileViewPort, childCount);
    wenlox::bench::Placement placement;
    if (!choosePlacement(cpus, placement)) {
        std::cerr << "wenlox-bench: --cpus: " << cpus
                  << " is neither R,S (two CPU numbers) nor none\n";
        return 2;
    }
    wenlox::bench::setPlacement(placement);

    const fs::path work =
        fs::temp_directory_path() / ("wenlox-bench-" + std::to_string(std::random_device()()));
    fs::create_directories(work);
    options.workDirectory = work.string();

    wenlox::bench::Table table;
    if (!measure(options, sections, table)) return 1;
    // The tools' error output explains a failed row; it stays for reading.
    std::error_code ignored;
    if (!table.anyFailed()) fs::remove_all(work, ignored);
    std::cout << "machine: " << std::thread::hardware_concurrency() << " cores; "
              << placementText(placement) << "\n\n";
    table.print(std::cout);
    return table.anyFailed() ? 1 : 0;
}
