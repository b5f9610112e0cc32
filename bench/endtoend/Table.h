// The one table that ./run bench prints: every figure beside the floor it is
// measured against in the same run, and the target it is read against.
#ifndef WENLOX_BENCH_ENDTOEND_TABLE_H
#define WENLOX_BENCH_ENDTOEND_TABLE_H

#include <ostream>
#include <string>
#include <vector>

namespace wenlox::bench {

struct TableRow {
    std::string section;      // "a. sender", ...
    std::string measurement;  // what ran
    std::string value;        // the figure, with its unit
    std::string floor;        // the floor it is compared with, or empty
    std::string ratio;        // value over floor, or empty
    std::string target;       // the target and whether it is met, or empty
};

class Table {
public:
    void add(TableRow row) { rows_.push_back(std::move(row)); }
    void print(std::ostream& out) const;
    // Some measurement could not be made (its value begins with "failed").
    bool anyFailed() const;

private:
    std::vector<TableRow> rows_;
};

// Fixed-point text of a number, for the cells.
std::string fixed(double value, int decimals);
// Records per second as "1.23 M/s" or "456 k/s".
std::string ratePerSecond(double recordsPerSecond);
std::string microseconds(double seconds);
// "met" or "MISSED", after the target text.
std::string verdict(const std::string& target, bool met);

}  // namespace wenlox::bench

#endif
