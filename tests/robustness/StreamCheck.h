// What the viewer must receive from a run of moving blocks that share one
// period: the simulation record, the object records in block order, then per
// sample hit one coordinate record per block in block order, all of one hit
// with the same time. Block k's first input is k, so records of different
// blocks cannot pass for one another.
#ifndef WENLOX_TESTS_ROBUSTNESS_STREAMCHECK_H
#define WENLOX_TESTS_ROBUSTNESS_STREAMCHECK_H

#include <stdint.h>

#include <string>
#include <vector>

#include "records/Records.h"

class StreamCheck {
public:
    explicit StreamCheck(int blocks) : blocks(blocks) {}

    // The records in the order they arrive; the first mismatch is kept.
    void operator()(const SimData& record);

    // After the run: the times of the hits are step n's, n x step in milliseconds,
    // truncated; and `hits` hits arrived in all (if the stream was whole).
    void checkTimes(double stepSeconds);

    const std::string& problem() const { return firstProblem; }
    int64_t records() const { return received; }
    int64_t hitsSeen() const { return static_cast<int64_t>(hitTimes.size()); }

private:
    void fail(const std::string& what);
    void checkCoordinate(const CoordinateData& record, int64_t position);

    int blocks;
    int64_t received = 0;
    std::vector<int32_t> hitTimes;
    std::string firstProblem;
};

#endif
