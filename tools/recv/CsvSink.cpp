#include "CsvSink.h"

#include <string>

#include "NumberText.h"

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

void CsvSink::connectionStarted(int connectionNumber) {
    connection = connectionNumber;
    names.clear();
    if (!headerWritten) {
        out << header() << '\n';
        headerWritten = true;
    }
}

void CsvSink::record(const SimData& record) {
    if (record.getType() == kObjectInitializationType) {
        names.learn(static_cast<const ObjectInitializationData&>(record));
    } else if (record.getType() == kCoordinateType) {
        row(static_cast<const CoordinateData&>(record));
    }
}

void CsvSink::row(const CoordinateData& record) {
    const std::optional<std::string>& name = names.escapedName(record.objectIndex);
    out << connection << ',' << record.time << ',' << static_cast<int>(record.objectIndex) << ','
        << csvCell(name ? *name : std::string());
    for (float value : record.values) out << ',' << floatText(value);
    for (uint8_t attribute : record.attributes) out << ',' << static_cast<int>(attribute);
    out << '\n';
}
