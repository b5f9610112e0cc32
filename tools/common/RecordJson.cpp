#include "RecordJson.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "TextEscape.h"

namespace wenlox::tools {

namespace {

// The digits of `magnitude` as its shortest round-trip text gives them (fixed or
// scientific, whichever is shorter; a large float in fixed form keeps its exact integer
// digits), and where the decimal point goes: value = 0.DIGITS x 10^point.
struct Digits {
    char text[48];
    int count = 0;
    int point = 0;
};

Digits shortestDigits(float magnitude) {
    char shortest[64];
    const std::to_chars_result result =
        std::to_chars(shortest, shortest + sizeof shortest, magnitude);
    Digits digits;
    int integerDigits = 0;
    bool seenPoint = false;
    const char* p = shortest;
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (digits.count == 0 && *p == '0') {
            if (seenPoint) --digits.point;  // leading zeros move the point instead
        } else {
            digits.text[digits.count++] = *p;
            if (!seenPoint) ++integerDigits;
        }
    }
    while (digits.count > 1 && digits.text[digits.count - 1] == '0') --digits.count;
    int exponent = 0;
    if (p < result.ptr) {  // e+NN or e-NN
        const char* start = p + 1;
        const bool negative = *start == '-';
        if (*start == '+' || *start == '-') ++start;
        std::from_chars(start, result.ptr, exponent);
        if (negative) exponent = -exponent;
    }
    digits.point += integerDigits + exponent;
    return digits;
}

// The digits laid out as the JSON library lays out a double's: plain between 1e-4 and
// 1e15 (an integer with ".0"), else d.ddde+NN.
void appendLaidOut(std::string& out, const Digits& d) {
    const int kMinPoint = -4, kMaxPoint = 15;
    const std::string_view digits(d.text, static_cast<std::size_t>(d.count));
    if (d.count <= d.point && d.point <= kMaxPoint) {
        out += digits;
        out.append(static_cast<std::size_t>(d.point - d.count), '0');
        out += ".0";
    } else if (0 < d.point && d.point <= kMaxPoint) {
        out += digits.substr(0, static_cast<std::size_t>(d.point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(d.point));
    } else if (kMinPoint < d.point && d.point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.point), '0');
        out += digits;
    } else {
        out += digits[0];
        if (d.count > 1) {
            out += '.';
            out += digits.substr(1);
        }
        const int exponent = d.point - 1;
        out += exponent < 0 ? "e-" : "e+";
        if (std::abs(exponent) < 10) out += '0';
        appendIntegerJson(out, std::abs(exponent));
    }
}

// Most floats' shortest text is already laid out as the JSON library lays it out: in
// fixed form (with ".0" added to an integer), or in scientific form outside the range
// that the library writes plainly.
void appendFinite(std::string& out, float value) {
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    const std::string_view shortest(text, static_cast<std::size_t>(result.ptr - text));
    const std::size_t e = shortest.find('e');
    if (e == std::string_view::npos) {
        out += shortest;
        if (shortest.find('.') == std::string_view::npos) out += ".0";
        return;
    }
    int exponent = 0;
    const char* start = text + e + 2;  // past "e+" or "e-"
    std::from_chars(start, result.ptr, exponent);
    if (text[e + 1] == '-') exponent = -exponent;
    if (exponent + 1 <= -4 || exponent + 1 > 15) {
        out += shortest;
        return;
    }
    if (value < 0) out += '-';
    appendLaidOut(out, shortestDigits(std::fabs(value)));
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
    } else if (value == 0.0f) {
        out += std::signbit(value) ? "-0.0" : "0.0";
    } else {
        appendFinite(out, value);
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
