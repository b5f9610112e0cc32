// Runs models of wenlox blocks through the engine, in this process, the way
// MATLAB runs them: the module is loaded once and stays loaded. What the
// blocks print in the command window and what the transport prints on
// standard output are both kept.
#ifndef WENLOX_TESTS_ROBUSTNESS_BLOCKRUN_H
#define WENLOX_TESTS_ROBUSTNESS_BLOCKRUN_H

#include <stdint.h>

#include <string>

#include "host/engine/Engine.h"
#include "host/engine/Model.h"

namespace robustness {

// A model of `blocks` moving blocks with one period, all streaming to
// host:port. Block k's nine inputs are the constants k, 1, 2, ..., 8.
wenlox::host::Model streamingModel(int blocks, double period, double stopTime,
                                   const std::string& host, int port);

struct BlockRunOutcome {
    wenlox::host::RunResult result;
    std::string commandWindow;
    std::string standardOutput;  // the transport's lines
    double wallSeconds = 0;
};

// One run; standard output is captured only when asked, as a long run's
// report lines would otherwise pile up in memory.
BlockRunOutcome runBlocks(const wenlox::host::Model& model, bool captureStandardOutput = true);

// How often `line` occurs in `text`.
int64_t occurrences(const std::string& text, const std::string& line);

// Records the model's blocks send in one run: simulation, objects, coordinates.
int64_t recordsOfRun(int blocks, int64_t hitsPerBlock);

// A loopback port on which nothing listens.
int refusedPort();

}  // namespace robustness

#endif
