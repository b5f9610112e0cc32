// The block as a simulation runs it: wenlox-sim streams a model of B blocks
// x N hits to a receiver in this process that drains with large reads.
#ifndef WENLOX_BENCH_ENDTOEND_BLOCKSENDER_H
#define WENLOX_BENCH_ENDTOEND_BLOCKSENDER_H

#include <cstdint>
#include <string>

namespace wenlox::bench {

struct BlockRun {
    bool ok = false;
    std::string problem;  // why not, when not ok
    int64_t coordinateRecords = 0;
    double recordsPerSecond = 0.0;  // coordinate records, at the receiver
    long peakResidentKb = 0;        // of wenlox-sim
};

// Writes a model of `blocks` wenlox blocks x `hitsPerBlock` hits, streaming to
// 127.0.0.1:port, to `path`; returns the path.
std::string writeBlockModel(const std::string& path, int blocks, int64_t hitsPerBlock, int port);

// Writes the model into workDirectory and runs toolDirectory/wenlox-sim on it.
BlockRun runBlocksThroughEngine(const std::string& toolDirectory, const std::string& workDirectory,
                                int blocks, int64_t hitsPerBlock);

}  // namespace wenlox::bench

#endif
