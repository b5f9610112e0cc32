#include "JsonLinesSink.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "NumberText.h"
#include "TextEscape.h"

namespace wenlox::tools {

namespace {

using Json = nlohmann::ordered_json;

template <std::size_t N>
Json textField(const char (&field)[N]) {
    return bytesAsLatin1Utf8(fieldBytes(field));
}

// JSON has no NaN or infinity. They are written as the strings "NaN",
// "Infinity" and "-Infinity" (as Protocol Buffers' JSON mapping writes them):
// every JSON reader accepts them, and they tell the three apart.
Json floatJson(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return floatAsShortestDouble(value);
}

template <std::size_t N>
Json floatList(const float (&values)[N]) {
    Json list = Json::array();
    for (float value : values) list.push_back(floatJson(value));
    return list;
}

Json simulationJson(const SimInitializationData& record) {
    return Json{{"type", record.type},
                {"time", record.time},
                {"simulationName", textField(record.simulationName)},
                {"duration", record.duration},
                {"objectCount", record.objectCount}};
}

Json objectJson(const ObjectInitializationData& record) {
    return Json{{"type", record.type},
                {"time", record.time},
                {"objectIndex", record.objectIndex},
                {"parentIndex", record.parentIndex},
                {"meshName", textField(record.meshName)},
                {"objectName", textField(record.objectName)},
                {"geometry", floatList(record.geometry)},
                {"updateRate", record.updateRate}};
}

Json coordinateJson(const CoordinateData& record) {
    Json attributes = Json::array();
    for (uint8_t attribute : record.attributes) attributes.push_back(attribute);
    return Json{{"type", record.type},
                {"time", record.time},
                {"objectIndex", record.objectIndex},
                {"attributes", attributes},
                {"values", floatList(record.values)}};
}

}  // namespace

std::string recordAsJson(const SimData& record) {
    Json json;
    switch (record.getType()) {
    case kSimInitializationType:
        json = simulationJson(static_cast<const SimInitializationData&>(record));
        break;
    case kObjectInitializationType:
        json = objectJson(static_cast<const ObjectInitializationData&>(record));
        break;
    case kCoordinateType:
        json = coordinateJson(static_cast<const CoordinateData&>(record));
        break;
    default:
        return std::string();
    }
    const bool asciiOnly = true;
    return json.dump(-1, ' ', asciiOnly);
}

void JsonLinesSink::record(const SimData& record, const MessageBytes&) {
    std::string line = recordAsJson(record);
    // The record's object, opened with the connection's number as its first key.
    if (line.empty()) return;
    out_ << "{\"connection\":" << connection_ << ',';
    out_.write(line.data() + 1, static_cast<std::streamsize>(line.size() - 1)) << '\n';
}

}  // namespace wenlox::tools
