#include "FeedJson.h"

#include <nlohmann/json.hpp>

#include "tools/common/Utf8.h"

namespace wenlox::tools::view {

namespace {

// Floats are written with the fewest digits that read back as the same float,
// not as the double they widen to (0.1f is "0.1", not "0.10000000149011612").
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, float>;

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

void nameRun(Json& json, uint64_t run) {
    if (run != 0) json["run"] = run;
}

}  // namespace

std::string helloMessage(FeedMode mode, const std::string& instance, bool meshFolder) {
    Json json = {{"type", "hello"},
                 {"version", kFeedVersion},
                 {"mode", mode == FeedMode::live ? "live" : "replay"},
                 {"instance", instance},
                 {"meshes", meshFolder}};
    return json.dump();
}

std::string initMessage(const std::optional<SimulationInfo>& simulation,
                        const std::map<int, ObjectInfo>& objects,
                        const std::map<int, std::string>& meshUrls, uint64_t run,
                        const std::vector<uint64_t>& held) {
    Json list = Json::array();
    for (const auto& entry : objects) list.push_back(objectJson(entry.second, meshUrls));
    Json json = {{"type", "init"},
                 {"run", run},
                 {"simulation", simulationJson(simulation)},
                 {"objects", list}};
    if (!held.empty()) json["held"] = held;
    return json.dump();
}

std::string historyMessage(uint64_t firstSequence, int32_t firstTime, uint64_t run) {
    Json json = {{"type", "history"}, {"firstSeq", firstSequence}, {"firstTime", firstTime}};
    nameRun(json, run);
    return json.dump();
}

std::string frameMessage(uint64_t sequence, int32_t time,
                         const std::vector<CoordinateSample>& samples, uint64_t run) {
    Json list = Json::array();
    for (const CoordinateSample& sample : samples) {
        list.push_back(
            {{"index", sample.index},
             {"values", floatArray(sample.values, 6)},
             {"attributes", {sample.attributes[0], sample.attributes[1], sample.attributes[2]}}});
    }
    Json json = {{"type", "frame"}, {"seq", sequence}, {"time", time}, {"objects", list}};
    nameRun(json, run);
    return json.dump();
}

std::string resetMessage(uint64_t run, const std::vector<uint64_t>& held) {
    Json json = {{"type", "reset"}};
    if (run != 0) {
        json["run"] = run;
        json["held"] = held;
    }
    return json.dump();
}

std::string endMessage(uint64_t records, uint64_t run) {
    Json json = {{"type", "end"}, {"records", records}};
    nameRun(json, run);
    return json.dump();
}

}  // namespace wenlox::tools::view
