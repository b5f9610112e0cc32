// Order statistics of a sample of measurements.
#ifndef WENLOX_BENCH_ENDTOEND_STATISTICS_H
#define WENLOX_BENCH_ENDTOEND_STATISTICS_H

#include <vector>

namespace wenlox::bench {

// The value at the given quantile (0..1) by the nearest-rank rule; 0 for an
// empty sample. Takes a copy because it sorts.
double quantile(std::vector<double> sample, double fraction);
double median(const std::vector<double>& sample);
double maximum(const std::vector<double>& sample);

}  // namespace wenlox::bench

#endif
