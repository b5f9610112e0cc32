#include "Statistics.h"

#include <algorithm>
#include <cmath>

namespace wenlox::bench {

double quantile(std::vector<double> sample, double fraction) {
    if (sample.empty()) return 0.0;
    std::sort(sample.begin(), sample.end());
    // Nearest rank: the smallest value with at least `fraction` of the sample at or below it.
    double rank = std::ceil(fraction * static_cast<double>(sample.size()));
    size_t index = rank < 1.0 ? 0 : static_cast<size_t>(rank) - 1;
    return sample[std::min(index, sample.size() - 1)];
}

double median(const std::vector<double>& sample) { return quantile(sample, 0.5); }

double maximum(const std::vector<double>& sample) {
    return sample.empty() ? 0.0 : *std::max_element(sample.begin(), sample.end());
}

}  // namespace wenlox::bench
