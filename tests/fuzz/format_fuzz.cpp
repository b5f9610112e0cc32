// The receiver tool's formats over arbitrary streams: the recorded-stream
// decoder cuts the bytes (in chunks of a size the input picks) and every
// format writes what it decoded.
//
// Input: [chunk size - 1] [stream...].
//
// What must hold whatever arrives: the text and CSV outputs are printable
// ASCII lines; every JSON line parses, is ASCII, and gives back the record's
// texts byte for byte and its numbers exactly; the CSV rows all have the
// header's columns; the decoder agrees with a plain reading of the stream;
// the summary counts what was handed out.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "StreamReading.h"
#include "tools/common/ConnectionSummary.h"
#include "tools/common/CsvSink.h"
#include "tools/common/JsonLinesSink.h"
#include "tools/common/SinkList.h"
#include "tools/common/StreamDecoder.h"
#include "tools/common/SummaryCounter.h"
#include "tools/common/SummaryPrinter.h"
#include "tools/common/TextEscape.h"
#include "tools/common/TextSink.h"

using namespace wenlox::tools;

namespace {

using Json = nlohmann::json;

bool isPrintableLines(const std::string& text) {
    for (unsigned char c : text)
        if (c != '\n' && (c < 0x20 || c > 0x7e)) return false;
    return text.empty() || text.back() == '\n';
}

// The code points of a JSON string, which must each be one byte's number.
std::string bytesOfLatin1Json(const Json& value) {
    FUZZ_CHECK(value.is_string(), "a text is no JSON string");
    const std::string utf8 = value.get<std::string>();
    std::string bytes;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
            continue;
        }
        FUZZ_CHECK((lead == 0xc2 || lead == 0xc3) && i + 1 < utf8.size(),
                   "a text holds a character beyond U+00FF");
        const unsigned char next = static_cast<unsigned char>(utf8[++i]);
        bytes += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3f));
    }
    return bytes;
}

template <size_t N>
void checkText(const Json& json, const char* key, const char (&field)[N]) {
    FUZZ_CHECK(json.contains(key), "a text field is missing");
    FUZZ_CHECK(bytesOfLatin1Json(json[key]) == std::string(fieldBytes(field)),
               "a text does not come back byte for byte");
}

template <size_t N>
void checkFloats(const Json& json, const char* key, const float (&values)[N]) {
    FUZZ_CHECK(json.contains(key) && json[key].is_array() && json[key].size() == N,
               "a float list is missing");
    for (size_t i = 0; i < N; ++i) {
        const Json& item = json[key][i];
        if (!std::isfinite(values[i])) {
            const char* expected = std::isnan(values[i]) ? "NaN"
                                   : values[i] > 0       ? "Infinity"
                                                         : "-Infinity";
            FUZZ_CHECK(item.is_string() && item.get<std::string>() == expected,
                       "NaN or an infinity not written as its own string");
            continue;
        }
        FUZZ_CHECK(item.is_number(), "a float is no number");
        FUZZ_CHECK(static_cast<float>(item.get<double>()) == values[i],
                   "a float does not read back as itself");
    }
}

void checkInteger(const Json& json, const char* key, int64_t expected) {
    FUZZ_CHECK(
        json.contains(key) && json[key].is_number_integer() && json[key].get<int64_t>() == expected,
        "an integer field differs");
}

// Parses the JSON of one record and compares it with the record.
void checkJson(const SimData& record) {
    const std::string line = recordAsJson(record);
    for (unsigned char c : line) FUZZ_CHECK(c >= 0x20 && c <= 0x7e, "JSON output is not ASCII");
    const Json json = Json::parse(line, nullptr, false);
    FUZZ_CHECK(json.is_object(), "a JSON line does not parse");
    checkInteger(json, "type", record.type);
    checkInteger(json, "time", record.time);
    switch (record.getType()) {
    case kSimInitializationType: {
        const auto& simulation = static_cast<const SimInitializationData&>(record);
        checkText(json, "simulationName", simulation.simulationName);
        checkInteger(json, "duration", simulation.duration);
        checkInteger(json, "objectCount", simulation.objectCount);
        break;
    }
    case kObjectInitializationType: {
        const auto& object = static_cast<const ObjectInitializationData&>(record);
        checkText(json, "meshName", object.meshName);
        checkText(json, "objectName", object.objectName);
        checkFloats(json, "geometry", object.geometry);
        checkInteger(json, "parentIndex", object.parentIndex);
        break;
    }
    default: {
        const auto& coordinate = static_cast<const CoordinateData&>(record);
        checkFloats(json, "values", coordinate.values);
        checkInteger(json, "objectIndex", coordinate.objectIndex);
        break;
    }
    }
}

// Splits CSV lines into cells, quotes honoured; false for a malformed line.
bool csvCells(const std::string& line, std::vector<std::string>& cells) {
    cells.assign(1, std::string());
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                cells.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                cells.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return !quoted;
}

// The text cell a spreadsheet would run as a formula.
bool isFormula(const std::string& cell) {
    return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string::npos;
}

const size_t kCsvNameCell = 3;

void checkCsv(const std::string& csv, int64_t coordinates) {
    FUZZ_CHECK(isPrintableLines(csv), "CSV output holds unprintable bytes");
    std::istringstream lines(csv);
    std::string line;
    std::vector<std::string> header, cells;
    FUZZ_CHECK(std::getline(lines, line) && line == CsvSink::header(), "CSV header missing");
    csvCells(line, header);
    int64_t rows = 0;
    while (std::getline(lines, line)) {
        FUZZ_CHECK(csvCells(line, cells), "a CSV row leaves a quote open");
        FUZZ_CHECK(cells.size() == header.size(), "a CSV row has the wrong number of cells");
        FUZZ_CHECK(!isFormula(cells[kCsvNameCell]), "a CSV name cell would run as a formula");
        ++rows;
    }
    FUZZ_CHECK(rows == coordinates, "CSV rows are not one per coordinate record");
}

int64_t lineCount(const std::string& text) {
    int64_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t chunkSize = static_cast<size_t>(data[0]) + 1;
    const uint8_t* stream = data + 1;
    const size_t streamSize = size - 1;

    std::ostringstream text, jsonLines, csv, summaryOut;
    SinkList sinks;
    sinks.add(std::make_unique<TextSink>(text));
    sinks.add(std::make_unique<JsonLinesSink>(jsonLines));
    sinks.add(std::make_unique<CsvSink>(csv));
    sinks.add(std::make_unique<SummaryPrinter>(summaryOut));

    SummaryCounter counter(1);
    StreamDecoder decoder;
    sinks.connectionStarted(1);
    for (size_t offset = 0; offset < streamSize; offset += chunkSize) {
        const size_t count = std::min(chunkSize, streamSize - offset);
        counter.addBytes(static_cast<int64_t>(count));
        decoder.feed(stream + offset, count, [&](SimData& record, const MessageBytes& message) {
            checkJson(record);
            counter.count(record);
            sinks.record(record, message);
        });
    }
    ConnectionSummary& summary = counter.current();
    summary.end = decoder.desynchronised()  ? StreamEnd::desynchronised
                  : decoder.bytesHeld() > 0 ? StreamEnd::truncated
                                            : StreamEnd::endOfInput;
    summary.stopOffset = decoder.offset();
    summary.bytesHeld = static_cast<int32_t>(decoder.bytesHeld());
    summary.firstHeldByte = decoder.firstHeldByte();
    sinks.connectionEnded(summary);

    const Reading reading = readPlainly(stream, streamSize);
    FUZZ_CHECK(summary.records() == static_cast<int64_t>(reading.messageOffsets.size()),
               "the decoder lost or invented records");
    FUZZ_CHECK(decoder.offset() == static_cast<int64_t>(reading.parsedUpTo),
               "the decoder stopped elsewhere");
    FUZZ_CHECK(decoder.desynchronised() == reading.desynchronised, "desynchronisation differs");
    FUZZ_CHECK(decoder.bytesHeld() ==
                   static_cast<int64_t>(streamSize) - static_cast<int64_t>(reading.parsedUpTo),
               "held bytes differ");

    FUZZ_CHECK(isPrintableLines(text.str()), "text output holds unprintable bytes");
    FUZZ_CHECK(isPrintableLines(summaryOut.str()), "summary holds unprintable bytes");
    FUZZ_CHECK(lineCount(jsonLines.str()) == summary.records(),
               "JSON lines are not one per record");
    checkCsv(csv.str(), summary.coordinateRecords);
    return 0;
}
