#include "tools/sim/ModelValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace wenlox::tools::sim {

using nlohmann::json;

namespace {

const std::map<std::string, mxClassID>& classesByName() {
    static const std::map<std::string, mxClassID> classes = {
        {"double", mxDOUBLE_CLASS}, {"single", mxSINGLE_CLASS}, {"logical", mxLOGICAL_CLASS},
        {"char", mxCHAR_CLASS},     {"int8", mxINT8_CLASS},     {"uint8", mxUINT8_CLASS},
        {"int16", mxINT16_CLASS},   {"uint16", mxUINT16_CLASS}, {"int32", mxINT32_CLASS},
        {"uint32", mxUINT32_CLASS}, {"int64", mxINT64_CLASS},   {"uint64", mxUINT64_CLASS}};
    return classes;
}

mxClassID classAt(const json& value, const std::string& path) {
    if (!value.is_string()) throw ModelError(path, "expected a class name such as \"int32\"");
    auto found = classesByName().find(value.get<std::string>());
    if (found == classesByName().end())
        throw ModelError(path, "unknown class \"" + value.get<std::string>() +
                                   "\" (expected double, single, logical, char, int8 ... uint64)");
    return found->second;
}

// A number, or one of the named numbers as a string.
double numberOrSpecial(const json& value, const std::string& path) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        if (std::optional<double> named = namedNumber(value.get<std::string>())) return *named;
    }
    throw ModelError(path, "expected a number");
}

// A number, or a list of numbers (a row), or a list of rows (a matrix).
void readNumbers(const json& value, const std::string& path, ArrayValue& array) {
    if (!value.is_array()) {
        array.real = {numberOrSpecial(value, path)};
        array.dims = {1, 1};
        return;
    }
    if (value.empty()) {
        array.real.clear();
        array.dims = {0, 0};
        return;
    }
    if (!value[0].is_array()) {
        array.real.clear();
        for (size_t i = 0; i < value.size(); ++i)
            array.real.push_back(numberOrSpecial(value[i], path + "/" + std::to_string(i)));
        array.dims = {1, value.size()};
        return;
    }
    size_t rows = value.size(), columns = value[0].size();
    array.real.assign(rows * columns, 0);
    for (size_t r = 0; r < rows; ++r) {
        std::string rowPath = path + "/" + std::to_string(r);
        if (!value[r].is_array() || value[r].size() != columns)
            throw ModelError(rowPath, "expected a row of " + std::to_string(columns) + " numbers");
        for (size_t c = 0; c < columns; ++c)
            array.real[c * rows + r] =
                numberOrSpecial(value[r][c], rowPath + "/" + std::to_string(c));
    }
    array.dims = {rows, columns};
}

ArrayValue parseArrayObject(const json& value, const std::string& path) {
    ArrayValue array;
    if (value.contains("empty")) {
        rejectUnknownKeys(value, path, {"empty"}, "an empty array");
        return ArrayValue::empty(classAt(value["empty"], path + "/empty"));
    }
    if (value.contains("sparse")) {
        rejectUnknownKeys(value, path, {"sparse"}, "a sparse array");
        readNumbers(value["sparse"], path + "/sparse", array);
        array.sparse = true;
        return array;
    }
    if (value.contains("imag")) {
        rejectUnknownKeys(value, path, {"real", "imag"}, "a complex array");
        if (!value.contains("real")) throw ModelError(path, "a complex array needs \"real\"");
        readNumbers(value["real"], path + "/real", array);
        ArrayValue imaginary;
        readNumbers(value["imag"], path + "/imag", imaginary);
        if (imaginary.dims != array.dims)
            throw ModelError(path + "/imag", "expected as many values as \"real\" has");
        array.imag = imaginary.real;
        return array;
    }
    if (value.contains("class")) {
        rejectUnknownKeys(value, path, {"class", "value"}, "an array of a class");
        mxClassID classId = classAt(value["class"], path + "/class");
        if (!value.contains("value")) throw ModelError(path, "missing \"value\"");
        if (classId == mxCHAR_CLASS) {
            if (!value["value"].is_string()) throw ModelError(path + "/value", "expected a string");
            return ArrayValue::string(value["value"].get<std::string>());
        }
        readNumbers(value["value"], path + "/value", array);
        array.classId = classId;
        return array;
    }
    throw ModelError(path,
                     "expected a value: a number, string, boolean, list, or an object with "
                     "\"class\", \"imag\", \"sparse\", \"empty\" or \"shared\"");
}

}  // namespace

std::optional<double> namedNumber(const std::string& text) {
    if (text == "inf" || text == "Inf" || text == "infinity") return HUGE_VAL;
    if (text == "-inf" || text == "-Inf" || text == "-infinity") return -HUGE_VAL;
    if (text == "nan" || text == "NaN") return std::nan("");
    return std::nullopt;
}

void rejectUnknownKeys(const json& object, const std::string& path,
                       std::initializer_list<const char*> known, const std::string& what) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = false;
        std::string expected;
        for (const char* key : known) {
            found = found || it.key() == key;
            expected += expected.empty() ? key : std::string(", ") + key;
        }
        if (!found)
            throw ModelError(path + "/" + it.key(), "unknown field \"" + it.key() + "\"" +
                                                        (what.empty() ? "" : " of " + what) +
                                                        " (expected " + expected + ")");
    }
}

double numberAt(const json& value, const std::string& path) {
    if (!value.is_number() && !value.is_string()) throw ModelError(path, "expected a number");
    return numberOrSpecial(value, path);
}

ArrayValue parseArrayValue(const json& value, const std::string& path) {
    if (value.is_string()) return ArrayValue::string(value.get<std::string>());
    if (value.is_boolean()) return ArrayValue::logical(value.get<bool>());
    if (value.is_number()) return ArrayValue::number(value.get<double>());
    if (value.is_array()) {
        ArrayValue array;
        bool logical = !value.empty() && value[0].is_boolean();
        readNumbers(value, path, array);
        if (logical) array.classId = mxLOGICAL_CLASS;
        return array;
    }
    if (value.is_object()) return parseArrayObject(value, path);
    throw ModelError(path, "expected a value, not null");
}

Parameter parseParameter(const json& value, const std::string& path) {
    if (value.is_object() && value.contains("shared")) {
        rejectUnknownKeys(value, path, {"shared"}, "a shared array reference");
        if (!value["shared"].is_string())
            throw ModelError(path + "/shared", "expected the name of a shared array");
        return Parameter::sharedArray(value["shared"].get<std::string>());
    }
    return Parameter::of(parseArrayValue(value, path));
}

namespace {

struct FieldReader {
    const json& object;
    const std::string& path;
    double number(const char* key, double fallback) const {
        return object.contains(key) ? numberAt(object[key], path + "/" + key) : fallback;
    }
};

std::vector<double> numberList(const json& value, const std::string& path) {
    if (!value.is_array()) throw ModelError(path, "expected a list of numbers");
    std::vector<double> numbers;
    for (size_t i = 0; i < value.size(); ++i)
        numbers.push_back(numberAt(value[i], path + "/" + std::to_string(i)));
    return numbers;
}

// Opens a table that is a regular file of at most kMaxTableBytes, so that a
// device or a huge file fails at once instead of filling the memory.
std::ifstream openTable(const std::string& file, const std::string& path) {
    std::error_code code;
    std::filesystem::file_status status = std::filesystem::status(file, code);
    if (code) throw ModelError(path, "cannot open the CSV file " + file + ": " + code.message());
    if (!std::filesystem::is_regular_file(status))
        throw ModelError(path, "the CSV file " + file + " is no regular file");
    std::uintmax_t size = std::filesystem::file_size(file, code);
    if (!code && size > kMaxTableBytes)
        throw ModelError(path, "the CSV file " + file + " has " + std::to_string(size) +
                                   " bytes; a table may have " + std::to_string(kMaxTableBytes));
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ModelError(path, "cannot open the CSV file " + file);
    return in;
}

// Two columns, time and value; a first line that is not numeric is a header,
// lines starting with # are comments.
void readCsv(const std::string& file, const std::string& path, Source& source) {
    std::ifstream in = openTable(file, path);
    std::string line;
    // Counted as read too: a file may grow after its size was looked at.
    std::uintmax_t bytesRead = 0;
    for (int number = 1; std::getline(in, line); ++number) {
        bytesRead += line.size() + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxTableLineBytes)
            throw ModelError(path, file + ":" + std::to_string(number) + ": a line of " +
                                       std::to_string(line.size()) +
                                       " bytes; a table line may have " +
                                       std::to_string(kMaxTableLineBytes));
        if (bytesRead > kMaxTableBytes + 1)
            throw ModelError(path, "the CSV file " + file + " has more than " +
                                       std::to_string(kMaxTableBytes) +
                                       " bytes, the most a table may have");
        if (line.empty() || line[0] == '#') continue;
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        double t, v;
        std::string rest;
        if (!(fields >> t >> v) || (fields >> rest)) {
            if (number == 1) continue;
            throw ModelError(path, file + ":" + std::to_string(number) +
                                       ": expected two numbers, time and value");
        }
        source.times.push_back(t);
        source.values.push_back(v);
    }
}

Source parseTable(const json& body, const std::string& path, const std::string& baseDirectory) {
    Source source = Source::table({}, {});
    if (body.contains("csv")) {
        rejectUnknownKeys(body, path, {"csv"}, "a table read from CSV");
        if (!body["csv"].is_string()) throw ModelError(path + "/csv", "expected a file name");
        std::string file = body["csv"].get<std::string>();
        bool absolute = !file.empty() && (file[0] == '/' || file.find(':') == 1);
        if (!absolute && !baseDirectory.empty()) file = baseDirectory + "/" + file;
        readCsv(file, path + "/csv", source);
    } else {
        rejectUnknownKeys(body, path, {"time", "value"}, "a table");
        if (!body.contains("time") || !body.contains("value"))
            throw ModelError(path, "a table needs \"time\" and \"value\" lists, or \"csv\"");
        source.times = numberList(body["time"], path + "/time");
        source.values = numberList(body["value"], path + "/value");
        if (source.times.size() != source.values.size())
            throw ModelError(path, "\"time\" and \"value\" must have the same length");
    }
    if (source.times.empty()) throw ModelError(path, "a table needs at least one sample");
    for (size_t i = 1; i < source.times.size(); ++i)
        if (!(source.times[i] >= source.times[i - 1]))
            throw ModelError(
                path, "the sample times must not decrease (sample " + std::to_string(i) + ")");
    return source;
}

}  // namespace

Source parseSource(const json& value, const std::string& path, const std::string& baseDirectory) {
    if (value.is_number()) return Source::constant(value.get<double>());
    if (!value.is_object() || value.size() != 1)
        throw ModelError(path,
                         "expected a source: a number or an object with one of constant, "
                         "clock, ramp, step, sine, table");
    const std::string kind = value.begin().key();
    const json& body = value.begin().value();
    const std::string bodyPath = path + "/" + kind;
    if (kind == "constant") return Source::constant(numberAt(body, bodyPath));
    if (kind == "table") {
        if (!body.is_object()) throw ModelError(bodyPath, "expected an object");
        return parseTable(body, bodyPath, baseDirectory);
    }
    if (!body.is_object()) throw ModelError(bodyPath, "expected an object of fields ({} for none)");
    FieldReader field{body, bodyPath};
    if (kind == "clock") {
        rejectUnknownKeys(body, bodyPath, {}, "a clock");
        return Source::clock();
    }
    if (kind == "ramp") {
        rejectUnknownKeys(body, bodyPath, {"slope", "start", "initial"}, "a ramp");
        return Source::ramp(field.number("slope", 1), field.number("start", 0),
                            field.number("initial", 0));
    }
    if (kind == "step") {
        rejectUnknownKeys(body, bodyPath, {"time", "before", "after"}, "a step");
        return Source::step(field.number("time", 1), field.number("before", 0),
                            field.number("after", 1));
    }
    if (kind == "sine") {
        rejectUnknownKeys(body, bodyPath, {"amplitude", "frequency", "phase", "bias"}, "a sine");
        return Source::sine(field.number("amplitude", 1), field.number("frequency", 1),
                            field.number("phase", 0), field.number("bias", 0));
    }
    throw ModelError(bodyPath, "unknown source \"" + kind +
                                   "\" (expected constant, clock, ramp, step, sine, table)");
}

}  // namespace wenlox::tools::sim
