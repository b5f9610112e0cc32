#include "Table.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace wenlox::bench {

namespace {

const std::array<const char*, 6> kHeadings = {"section", "measurement", "value",
                                              "floor",   "ratio",       "target"};

std::array<std::string, 6> cellsOf(const TableRow& row) {
    return {row.section, row.measurement, row.value, row.floor, row.ratio, row.target};
}

void printLine(std::ostream& out, const std::array<std::string, 6>& cells,
               const std::array<size_t, 6>& widths) {
    out << '|';
    for (size_t i = 0; i < cells.size(); ++i)
        out << ' ' << cells[i] << std::string(widths[i] - cells[i].size(), ' ') << " |";
    out << '\n';
}

}  // namespace

void Table::print(std::ostream& out) const {
    std::array<size_t, 6> widths{};
    std::array<std::string, 6> headings;
    for (size_t i = 0; i < kHeadings.size(); ++i) {
        headings[i] = kHeadings[i];
        widths[i] = headings[i].size();
    }
    for (const TableRow& row : rows_) {
        std::array<std::string, 6> cells = cellsOf(row);
        for (size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], cells[i].size());
    }
    printLine(out, headings, widths);
    std::array<std::string, 6> rule;
    for (size_t i = 0; i < rule.size(); ++i) rule[i] = std::string(widths[i], '-');
    printLine(out, rule, widths);
    for (const TableRow& row : rows_) printLine(out, cellsOf(row), widths);
}

bool Table::anyFailed() const {
    for (const TableRow& row : rows_)
        if (row.value.rfind("failed", 0) == 0) return true;
    return false;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string ratePerSecond(double recordsPerSecond) {
    if (recordsPerSecond >= 1e6) return fixed(recordsPerSecond / 1e6, 2) + " M/s";
    return fixed(recordsPerSecond / 1e3, 1) + " k/s";
}

std::string microseconds(double seconds) { return fixed(seconds * 1e6, 1) + " us"; }

std::string verdict(const std::string& target, bool met) {
    return target + (met ? ": met" : ": MISSED");
}

}  // namespace wenlox::bench
