#include "StreamCheck.h"

#include <stddef.h>

void StreamCheck::fail(const std::string& what) {
    if (firstProblem.empty()) firstProblem = "record " + std::to_string(received) + ": " + what;
}

void StreamCheck::operator()(const SimData& record) {
    const int64_t position = received;
    if (position == 0) {
        if (record.getType() != kSimInitializationType)
            fail("the stream does not start with the simulation");
        else if (static_cast<const SimInitializationData&>(record).objectCount != (blocks & 255))
            fail("object count " +
                 std::to_string(static_cast<const SimInitializationData&>(record).objectCount));
    } else if (position <= blocks) {
        if (record.getType() != kObjectInitializationType)
            fail("an object record is missing");
        else if (static_cast<const ObjectInitializationData&>(record).objectIndex !=
                 ((position - 1) & 255))
            fail("object records out of block order");
    } else if (record.getType() != kCoordinateType) {
        fail("type " + std::to_string(record.getType()) + " among the coordinates");
    } else {
        checkCoordinate(static_cast<const CoordinateData&>(record), position - 1 - blocks);
    }
    ++received;
}

void StreamCheck::checkCoordinate(const CoordinateData& record, int64_t position) {
    const int64_t block = position % blocks;
    if (record.objectIndex != (block & 255)) {
        fail("object index " + std::to_string(record.objectIndex) + " where block " +
             std::to_string(block) + " was due");
    } else if (record.values[0] != static_cast<float>(block)) {
        fail("block " + std::to_string(block) + " carries another block's values");
    }
    if (block == 0) {
        if (!hitTimes.empty() && record.time <= hitTimes.back())
            fail("time " + std::to_string(record.time) + " does not advance");
        hitTimes.push_back(record.time);
    } else if (hitTimes.empty() || record.time != hitTimes.back()) {
        fail("time " + std::to_string(record.time) + " differs within one hit");
    }
}

void StreamCheck::checkTimes(double stepSeconds) {
    for (size_t n = 0; n < hitTimes.size(); ++n) {
        const double t = static_cast<double>(n) * stepSeconds;
        const int32_t expected = static_cast<int32_t>(static_cast<int64_t>(t * 1000.0));
        if (hitTimes[n] != expected) {
            if (firstProblem.empty())
                firstProblem = "hit " + std::to_string(n) + " carries time " +
                               std::to_string(hitTimes[n]) + ", not " + std::to_string(expected);
            return;
        }
    }
}
