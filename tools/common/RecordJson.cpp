#include "RecordJson.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "TextEscape.h"

namespace wenlox::tools {

namespace {

// The JSON library's own writer of a double, so that every figure reads exactly as the
// library has always written it (it is the one the other messages are dumped with).
void appendDouble(std::string& out, double value) {
    char text[64];
    char* end = nlohmann::detail::to_chars(text, text + sizeof text, value);
    out.append(text, end);
}

template <std::size_t N>
void appendTextField(std::string& out, const char (&field)[N]) {
    appendBytesJson(out, fieldBytes(field));
}

template <std::size_t N>
void appendFloatList(std::string& out, const float (&values)[N]) {
    out += '[';
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out += ',';
        appendFloatJson(out, values[i]);
    }
    out += ']';
}

void open(std::string& out, const SimData& record, std::string_view firstMember) {
    out += '{';
    if (!firstMember.empty()) {
        out += firstMember;
        out += ',';
    }
    out += "\"type\":";
    appendIntegerJson(out, record.type);
    out += ",\"time\":";
    appendIntegerJson(out, record.time);
}

void appendSimulation(std::string& out, const SimInitializationData& record) {
    out += ",\"simulationName\":";
    appendTextField(out, record.simulationName);
    out += ",\"duration\":";
    appendIntegerJson(out, record.duration);
    out += ",\"objectCount\":";
    appendIntegerJson(out, record.objectCount);
}

void appendObject(std::string& out, const ObjectInitializationData& record) {
    out += ",\"objectIndex\":";
    appendIntegerJson(out, record.objectIndex);
    out += ",\"parentIndex\":";
    appendIntegerJson(out, record.parentIndex);
    out += ",\"meshName\":";
    appendTextField(out, record.meshName);
    out += ",\"objectName\":";
    appendTextField(out, record.objectName);
    out += ",\"geometry\":";
    appendFloatList(out, record.geometry);
    out += ",\"updateRate\":";
    appendIntegerJson(out, record.updateRate);
}

void appendCoordinate(std::string& out, const CoordinateData& record) {
    out += ",\"objectIndex\":";
    appendIntegerJson(out, record.objectIndex);
    out += ",\"attributes\":[";
    for (int i = 0; i < 3; ++i) {
        if (i) out += ',';
        appendIntegerJson(out, record.attributes[i]);
    }
    out += "],\"values\":";
    appendFloatList(out, record.values);
}

}  // namespace

void appendIntegerJson(std::string& out, int64_t value) {
    char text[24];
    std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void appendFloatJson(std::string& out, float value) {
    if (std::isnan(value)) {
        out += "\"NaN\"";
    } else if (std::isinf(value)) {
        out += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    } else {
        // The double whose shortest text is the float's, so that 0.1f shows as 0.1.
        char text[64];
        const std::to_chars_result shortest = std::to_chars(text, text + sizeof text, value);
        double asDouble = static_cast<double>(value);
        std::from_chars(text, shortest.ptr, asDouble);
        appendDouble(out, asDouble);
    }
}

void appendBytesJson(std::string& out, std::string_view bytes) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte >= 0x7F) {
                const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
                out.append(escape, sizeof escape);
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

bool appendRecordJson(std::string& out, const SimData& record, std::string_view firstMember) {
    switch (record.getType()) {
    case kSimInitializationType:
        open(out, record, firstMember);
        appendSimulation(out, static_cast<const SimInitializationData&>(record));
        break;
    case kObjectInitializationType:
        open(out, record, firstMember);
        appendObject(out, static_cast<const ObjectInitializationData&>(record));
        break;
    case kCoordinateType:
        open(out, record, firstMember);
        appendCoordinate(out, static_cast<const CoordinateData&>(record));
        break;
    default:
        return false;
    }
    out += '}';
    return true;
}

}  // namespace wenlox::tools
