#include "CsvSink.h"

#include <string>

#include "NumberText.h"

namespace wenlox::tools {

namespace {

std::string csvCell(const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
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
