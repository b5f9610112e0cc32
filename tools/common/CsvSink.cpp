#include "CsvSink.h"

#include <string>
#include <string_view>

#include "NumberText.h"

namespace wenlox::tools {

namespace {

// A spreadsheet runs a cell that begins with one of these as a formula (a tab
// or carriage return first hides one that follows): such a text gets a
// leading apostrophe, which the spreadsheet shows as text and does not evaluate.
bool looksLikeFormula(const std::string& text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string::npos;
}

std::string csvCell(const std::string& text) {
    const std::string cell = looksLikeFormula(text) ? "'" + text : text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

const char* CsvSink::header() {
    return "connection,time,objectIndex,objectName,values0,values1,values2,values3,values4,"
           "values5,attributes0,attributes1,attributes2";
}

void CsvSink::started(int connectionNumber) {
    connection_ = connectionNumber;
    if (!headerWritten_) {
        out_ << header() << '\n';
        headerWritten_ = true;
    }
}

void CsvSink::coordinate(const CoordinateData& record) {
    const std::optional<std::string>& name = names().escapedName(record.objectIndex);
    out_ << connection_ << ',' << record.time << ',' << static_cast<int>(record.objectIndex) << ','
         << csvCell(name ? *name : std::string());
    for (float value : record.values) out_ << ',' << floatText(value);
    for (uint8_t attribute : record.attributes) out_ << ',' << static_cast<int>(attribute);
    out_ << '\n';
}

}  // namespace wenlox::tools
