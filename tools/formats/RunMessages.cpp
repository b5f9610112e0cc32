#include "RunMessages.h"

#include <cmath>

#include "tools/recv/NumberText.h"
#include "tools/recv/TextEscape.h"

namespace wenlox::tools::formats {

namespace {

using Json = nlohmann::ordered_json;

constexpr uint8_t kNoParent = 255;

Json timestampJson(uint64_t nanoseconds) {
    return Json{{"sec", nanoseconds / 1000000000u}, {"nsec", nanoseconds % 1000000000u}};
}

double finiteOr(float value, double fallback) {
    return std::isfinite(value) ? floatAsShortestDouble(value) : fallback;
}

Json vectorJson(double x, double y, double z) { return Json{{"x", x}, {"y", y}, {"z", z}}; }

Json quaternionJson(const Quaternion& q) {
    return Json{{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}};
}

template <std::size_t N>
std::string utf8Text(const char (&field)[N]) {
    return bytesAsLatin1Utf8(fieldBytes(field));
}

template <std::size_t N>
Json floatList(const float (&values)[N]) {
    Json list = Json::array();
    for (float value : values) list.push_back(floatAsShortestDouble(value));
    return list;
}

std::string dumped(const Json& json) {
    const bool asciiOnly = true;
    return json.dump(-1, ' ', asciiOnly);
}

Json transformJson(uint64_t time, const std::string& parent, const std::string& child,
                   const Json& translation, const Json& rotation) {
    return Json{{"timestamp", timestampJson(time)},
                {"parent_frame_id", parent},
                {"child_frame_id", child},
                {"translation", translation},
                {"rotation", rotation}};
}

std::string frameTransformsJson(const Json& transforms) {
    return dumped(Json{{"transforms", transforms}});
}

std::string sceneUpdateJson(const Json& deletions, const Json& entities) {
    return dumped(Json{{"deletions", deletions}, {"entities", entities}});
}

}  // namespace

uint64_t nanosecondsOf(int32_t milliseconds) {
    return milliseconds < 0 ? 0 : static_cast<uint64_t>(milliseconds) * 1000000u;
}

RunMessages::RunMessages(const MessageOptions& options)
    : options_(options), meshes_(options.meshDir) {}

bool RunMessages::hasObjects() const {
    for (const auto& object : objects_)
        if (object) return true;
    return false;
}

std::optional<TopicMessage> RunMessages::startRun() {
    std::optional<TopicMessage> deletion;
    if (hasObjects()) {
        Json all{{"timestamp", timestampJson(0)}, {"type", 1}, {"id", ""}};
        deletion =
            TopicMessage{Topic::scene, 0, sceneUpdateJson(Json::array({all}), Json::array())};
    }
    for (auto& object : objects_) object.reset();
    simulation_.reset();
    frames_.clear();
    return deletion;
}

void RunMessages::add(const SimData& record, std::vector<TopicMessage>& out) {
    switch (record.getType()) {
    case kSimInitializationType:
        return addSimulation(static_cast<const SimInitializationData&>(record), out);
    case kObjectInitializationType:
        return addObject(static_cast<const ObjectInitializationData&>(record), out);
    case kCoordinateType:
        return addCoordinates(static_cast<const CoordinateData&>(record), out);
    default:
        return;
    }
}

void RunMessages::addSimulation(const SimInitializationData& record,
                                std::vector<TopicMessage>& out) {
    if (auto deletion = startRun()) out.push_back(std::move(*deletion));
    Json json{{"type", record.type},
              {"time", record.time},
              {"simulationName", utf8Text(record.simulationName)},
              {"duration", record.duration},
              {"objectCount", record.objectCount}};
    simulation_ = TopicMessage{Topic::simulation, nanosecondsOf(record.time), dumped(json)};
    out.push_back(*simulation_);
}

void RunMessages::addObject(const ObjectInitializationData& record,
                            std::vector<TopicMessage>& out) {
    const uint64_t time = nanosecondsOf(record.time);
    ObjectState state;
    state.objectJson = dumped(Json{{"type", record.type},
                                   {"time", record.time},
                                   {"objectIndex", record.objectIndex},
                                   {"parentIndex", record.parentIndex},
                                   {"meshName", utf8Text(record.meshName)},
                                   {"objectName", utf8Text(record.objectName)},
                                   {"geometry", floatList(record.geometry)},
                                   {"updateRate", record.updateRate}});
    state.frame = frames_.assign(record.objectIndex, utf8Text(record.objectName));
    const auto& parent = record.parentIndex == kNoParent || record.parentIndex == record.objectIndex
                             ? std::optional<std::string>()
                             : frames_.frameOf(record.parentIndex);
    state.parentFrame = parent ? *parent : std::string(kWorldFrame);
    state.entity = entityFor(record, state.frame);
    state.transformTime = time;
    state.transform = transformJson(time, state.parentFrame, state.frame, vectorJson(0, 0, 0),
                                    quaternionJson(Quaternion{}));

    out.push_back({Topic::objects, time, state.objectJson});
    out.push_back(
        {Topic::scene, time, sceneUpdateJson(Json::array(), Json::array({state.entity}))});
    out.push_back({Topic::transforms, time, frameTransformsJson(Json::array({state.transform}))});
    objects_[record.objectIndex] = std::move(state);
}

void RunMessages::addCoordinates(const CoordinateData& record, std::vector<TopicMessage>& out) {
    const uint64_t time = nanosecondsOf(record.time);
    auto& object = objects_[record.objectIndex];
    if (object) {
        const float* v = record.values;
        Quaternion rotation = quaternionFromAngles(v[3], v[4], v[5], options_.rotation);
        object->transform =
            transformJson(time, object->parentFrame, object->frame,
                          vectorJson(finiteOr(v[0], 0), finiteOr(v[1], 0), finiteOr(v[2], 0)),
                          quaternionJson(rotation));
        object->transformTime = time;
        out.push_back(
            {Topic::transforms, time, frameTransformsJson(Json::array({object->transform}))});
    }
    Json attributes = Json::array();
    for (uint8_t attribute : record.attributes) attributes.push_back(attribute);
    TopicMessage coordinates{Topic::coordinates, time,
                             dumped(Json{{"type", record.type},
                                         {"time", record.time},
                                         {"objectIndex", record.objectIndex},
                                         {"attributes", attributes},
                                         {"values", floatList(record.values)}})};
    if (object) object->lastCoordinates = coordinates;
    out.push_back(std::move(coordinates));
}

Json RunMessages::entityFor(const ObjectInitializationData& record, const std::string& frame) {
    const float* g = record.geometry;
    auto scale = [](float value) {
        double v = finiteOr(value, 1);
        return v == 0 ? 1.0 : v;
    };
    Json pose{
        {"position", vectorJson(finiteOr(g[3], 0), finiteOr(g[4], 0), finiteOr(g[5], 0))},
        {"orientation", quaternionJson(quaternionFromAngles(g[6], g[7], g[8], options_.rotation))}};
    Json size = vectorJson(scale(g[0]), scale(g[1]), scale(g[2]));
    Json color{{"r", 0.55}, {"g", 0.65}, {"b", 0.8}, {"a", 1.0}};
    Json cubes = Json::array();
    Json models = Json::array();
    const auto& mesh = meshes_.find(std::string(fieldBytes(record.meshName)));
    if (mesh) {
        models.push_back(Json{{"pose", pose},
                              {"scale", size},
                              {"color", color},
                              {"override_color", false},
                              {"url", ""},
                              {"media_type", mesh->mediaType},
                              {"data", mesh->base64Data}});
    } else {
        cubes.push_back(Json{{"pose", pose}, {"size", size}, {"color", color}});
    }
    Json metadata =
        Json::array({Json{{"key", "objectIndex"}, {"value", std::to_string(record.objectIndex)}}});
    return Json{{"timestamp", timestampJson(nanosecondsOf(record.time))},
                {"frame_id", frame},
                {"id", frame},
                {"lifetime", Json{{"sec", 0}, {"nsec", 0}}},
                {"frame_locked", true},
                {"metadata", metadata},
                {"arrows", Json::array()},
                {"cubes", cubes},
                {"spheres", Json::array()},
                {"cylinders", Json::array()},
                {"lines", Json::array()},
                {"triangles", Json::array()},
                {"texts", Json::array()},
                {"models", models}};
}

void RunMessages::currentState(Topic topic, std::vector<TopicMessage>& out) const {
    if (topic == Topic::simulation) {
        if (simulation_) out.push_back(*simulation_);
        return;
    }
    Json list = Json::array();
    uint64_t latest = 0;
    for (const auto& object : objects_) {
        if (!object) continue;
        switch (topic) {
        case Topic::objects:
            out.push_back({Topic::objects, 0, object->objectJson});
            break;
        case Topic::coordinates:
            if (object->lastCoordinates) out.push_back(*object->lastCoordinates);
            break;
        case Topic::scene:
            list.push_back(object->entity);
            break;
        case Topic::transforms:
            list.push_back(object->transform);
            latest = std::max(latest, object->transformTime);
            break;
        default:
            break;
        }
    }
    if (list.empty()) return;
    if (topic == Topic::scene) out.push_back({topic, 0, sceneUpdateJson(Json::array(), list)});
    if (topic == Topic::transforms) out.push_back({topic, latest, frameTransformsJson(list)});
}

}  // namespace wenlox::tools::formats
