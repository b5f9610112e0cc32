#include "FeedJson.h"

#include <nlohmann/json.hpp>

namespace view {

namespace {

// Floats are written with the fewest digits that read back as the same float,
// not as the double they widen to (0.1f is "0.1", not "0.10000000149011612").
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, float>;

void appendCodePoint(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at `at`, or 0 when there is none
// (overlong forms, surrogates and code points past U+10FFFF are not UTF-8).
std::size_t validSequenceLength(const std::string& bytes, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    const std::size_t left = bytes.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!isContinuation(byte(k))) return 0;
    return length;
}

Json floatArray(const float* values, std::size_t count) {
    Json array = Json::array();
    for (std::size_t i = 0; i < count; ++i) array.push_back(values[i]);
    return array;
}

Json objectJson(const ObjectInfo& object, const std::map<int, std::string>& meshUrls) {
    Json json = {{"index", object.index},
                 {"parent", object.parent == 255 ? Json(nullptr) : Json(object.parent)},
                 {"name", toValidUtf8(object.objectName)},
                 {"mesh", toValidUtf8(object.meshName)},
                 {"geometry", floatArray(object.geometry, 9)},
                 {"updateRate", object.updateRate},
                 {"time", object.time}};
    auto url = meshUrls.find(object.index);
    json["meshUrl"] = url == meshUrls.end() ? Json(nullptr) : Json(url->second);
    return json;
}

Json simulationJson(const std::optional<SimulationInfo>& simulation) {
    if (!simulation) return nullptr;
    return {{"name", toValidUtf8(simulation->name)},
            {"duration", simulation->duration},
            {"objectCount", simulation->objectCount},
            {"time", simulation->time}};
}

}  // namespace

std::string toValidUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = validSequenceLength(bytes, at);
        if (length > 0) {
            out.append(bytes, at, length);
            at += length;
            continue;
        }
        const unsigned char stray = static_cast<unsigned char>(bytes[at++]);
        appendCodePoint(out, stray >= 0xA0 ? stray : 0xFFFD);
    }
    return out;
}

std::string helloMessage(FeedMode mode, const std::string& instance) {
    Json json = {{"type", "hello"},
                 {"version", kFeedVersion},
                 {"mode", mode == FeedMode::live ? "live" : "replay"},
                 {"instance", instance}};
    return json.dump();
}

std::string initMessage(const std::optional<SimulationInfo>& simulation,
                        const std::map<int, ObjectInfo>& objects,
                        const std::map<int, std::string>& meshUrls, uint64_t run) {
    Json list = Json::array();
    for (const auto& entry : objects) list.push_back(objectJson(entry.second, meshUrls));
    Json json = {{"type", "init"},
                 {"run", run},
                 {"simulation", simulationJson(simulation)},
                 {"objects", list}};
    return json.dump();
}

std::string historyMessage(uint64_t firstSequence, int32_t firstTime) {
    return Json{{"type", "history"}, {"firstSeq", firstSequence}, {"firstTime", firstTime}}.dump();
}

std::string frameMessage(uint64_t sequence, int32_t time,
                         const std::vector<CoordinateSample>& samples) {
    Json list = Json::array();
    for (const CoordinateSample& sample : samples) {
        list.push_back(
            {{"index", sample.index},
             {"values", floatArray(sample.values, 6)},
             {"attributes", {sample.attributes[0], sample.attributes[1], sample.attributes[2]}}});
    }
    Json json = {{"type", "frame"}, {"seq", sequence}, {"time", time}, {"objects", list}};
    return json.dump();
}

std::string resetMessage() { return Json{{"type", "reset"}}.dump(); }

std::string endMessage(uint64_t records) {
    return Json{{"type", "end"}, {"records", records}}.dump();
}

}  // namespace view
