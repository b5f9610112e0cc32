#include "Schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "NumberText.h"
#include "host/engine/HostError.h"

namespace wenlox::host {

namespace {

// Candidate steps are the smallest period divided by 1, 2, 3, ...; this bounds
// the search (and so the steps per smallest period).
const int64_t kMaxDivisor = 100000;

bool nearInteger(double ratio, int64_t& integer) {
    double nearest = std::round(ratio);
    if (std::fabs(ratio - nearest) > kStepTolerance * std::max(1.0, std::fabs(ratio))) return false;
    integer = static_cast<int64_t>(nearest);
    return true;
}

bool hitsOnlyOnce(const SampleTime& sampleTime, double stopTime) {
    return std::isinf(sampleTime.period) || sampleTime.offset + sampleTime.period > stopTime;
}

std::string formatTimes(const std::vector<double>& values) {
    std::string text;
    for (double value : values) {
        if (!text.empty()) text += ", ";
        text += exactNumberText(value);
    }
    return text;
}

// The values that must be multiples of the step.
std::vector<double> constrainingValues(const std::vector<SampleTime>& sampleTimes,
                                       double stopTime) {
    std::vector<double> values;
    for (const SampleTime& sampleTime : sampleTimes) {
        if (sampleTime.offset > 0 && sampleTime.offset <= stopTime)
            values.push_back(sampleTime.offset);
        if (!hitsOnlyOnce(sampleTime, stopTime)) values.push_back(sampleTime.period);
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

bool findStep(const std::vector<double>& values, double& step) {
    double smallest = values.front();
    for (int64_t divisor = 1; divisor <= kMaxDivisor; ++divisor) {
        double candidate = smallest / static_cast<double>(divisor);
        int64_t ignored;
        bool fits = std::all_of(values.begin(), values.end(),
                                [&](double v) { return nearInteger(v / candidate, ignored); });
        if (fits) {
            step = candidate;
            return true;
        }
    }
    return false;
}

int64_t lastStepWithin(double stopTime, double step) {
    if (std::isinf(stopTime)) return Schedule::kNever;
    double ratio = stopTime / step;
    if (ratio >= 9e18) return Schedule::kNever;
    int64_t integer;
    return nearInteger(ratio, integer) ? integer : static_cast<int64_t>(std::floor(ratio));
}

}  // namespace

Schedule makeSchedule(const std::vector<SampleTime>& sampleTimes, double stopTime) {
    std::vector<double> values = constrainingValues(sampleTimes, stopTime);
    Schedule schedule;
    if (values.empty()) {
        // Nothing hits after t = 0: the stop time itself is the one further step.
        schedule.step = std::isinf(stopTime) || stopTime <= 0 ? 1 : stopTime;
    } else if (!findStep(values, schedule.step)) {
        throw HostError("find a fundamental step for", "the sample times " + formatTimes(values),
                        "they have no common one");
    }
    schedule.lastStep = lastStepWithin(stopTime, schedule.step);
    for (const SampleTime& sampleTime : sampleTimes) {
        int64_t first = 0, between = 0;
        if (std::isinf(sampleTime.period)) {
            first = 0;
        } else {
            if (sampleTime.offset > 0) nearInteger(sampleTime.offset / schedule.step, first);
            if (!hitsOnlyOnce(sampleTime, stopTime))
                nearInteger(sampleTime.period / schedule.step, between);
            if (sampleTime.offset > stopTime) first = Schedule::kNever;
        }
        schedule.firstHit.push_back(first);
        schedule.stepsBetweenHits.push_back(between);
    }
    return schedule;
}

}  // namespace wenlox::host
