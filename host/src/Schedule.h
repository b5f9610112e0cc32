// The sample-hit schedule of Simulink's fixed-step discrete solver: one
// fundamental step of which every period and offset is an integer multiple,
// step n at t = n x step.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace wenlox::host {

struct SampleTime {
    double period;  // > 0, or infinite
    double offset;  // 0 <= offset < period
};

struct Schedule {
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

    double step = 0;
    int64_t lastStep = kNever;  // kNever: no stop time
    // Per sample time: the first step with a hit and the steps between hits
    // (0: that one hit only).
    std::vector<int64_t> firstHit;
    std::vector<int64_t> stepsBetweenHits;
};

// Relative tolerance within which a period counts as a multiple of the step.
constexpr double kStepTolerance = 1e-12;

// Throws HostError naming the sample times when they share no step. A sample
// time whose only hit within the stop time is its first (an infinite period,
// or one beyond the stop time) does not constrain the step.
Schedule makeSchedule(const std::vector<SampleTime>& sampleTimes, double stopTime);

}  // namespace wenlox::host
