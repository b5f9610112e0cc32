#include "RunMessages.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "JsonText.h"
#include "tools/common/NumberText.h"
#include "tools/common/RecordJson.h"
#include "tools/common/TextEscape.h"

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

std::string dumped(const Json& json) {
    const bool asciiOnly = true;
    return json.dump(-1, ' ', asciiOnly);
}

// Text laid out in a buffer on the stack: a transform is written anew at every record, and
// growing the string piece by piece cost more than its seven numbers.
class TransformBuffer {
public:
    void put(std::string_view text) { end_ = std::copy(text.begin(), text.end(), end_); }
    template <class T>
    void number(T value) {
        end_ = writeNumber(end_, data_ + sizeof data_, value);
    }
    void integer(uint64_t value) {
        end_ = writeInteger(end_, data_ + sizeof data_, static_cast<int64_t>(value));
    }
    std::string_view text() const {
        return std::string_view(data_, static_cast<std::size_t>(end_ - data_));
    }

private:
    // Room for the longest numbers: two 20-digit times, three floats and four doubles.
    char data_[512];
    char* end_ = data_;
};

// Into `text`, whose storage is kept: an object's transform is written anew at every record.
void writeTransformText(std::string& text, uint64_t time, const std::string& parentJson,
                        const std::string& childJson, const float (&translation)[3],
                        const Quaternion& q) {
    TransformBuffer head;
    head.put("{\"timestamp\":{\"sec\":");
    head.integer(time / 1000000000u);
    head.put(",\"nsec\":");
    head.integer(time % 1000000000u);
    head.put("},\"parent_frame_id\":");
    TransformBuffer tail;
    const std::string_view axes[3] = {"{\"x\":", ",\"y\":", ",\"z\":"};
    tail.put(",\"translation\":");
    for (int i = 0; i < 3; ++i) {
        tail.put(axes[i]);
        tail.number(translation[i]);
    }
    tail.put("},\"rotation\":");
    const double parts[3] = {q.x, q.y, q.z};
    for (int i = 0; i < 3; ++i) {
        tail.put(axes[i]);
        tail.number(parts[i]);
    }
    tail.put(",\"w\":");
    tail.number(q.w);
    tail.put("}}");
    constexpr std::string_view child = ",\"child_frame_id\":";
    text.clear();
    text.reserve(head.text().size() + parentJson.size() + child.size() + childJson.size() +
                 tail.text().size());
    text += head.text();
    text += parentJson;
    text += child;
    text += childJson;
    text += tail.text();
}

std::string frameTransformsText(const std::string* transforms, std::size_t count) {
    std::string text = "{\"transforms\":[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += transforms[i];
    }
    text += "]}";
    return text;
}

// As the receiver's jsonl line of the record gives it, without the connection.
std::string recordText(const SimData& record) {
    std::string text;
    appendRecordJson(text, record);
    return text;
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
    moved_.clear();
    simulation_.reset();
    frames_.clear();
    return deletion;
}

void RunMessages::add(const SimData& record, std::vector<TopicMessage>& out, bool withCoordinates) {
    switch (record.getType()) {
    case kSimInitializationType:
        return addSimulation(static_cast<const SimInitializationData&>(record), out);
    case kObjectInitializationType:
        return addObject(static_cast<const ObjectInitializationData&>(record), out);
    case kCoordinateType:
        return addCoordinates(static_cast<const CoordinateData&>(record), out, withCoordinates);
    default:
        return;
    }
}

void RunMessages::flush(std::vector<TopicMessage>& out) {
    if (moved_.empty()) return;
    // Sized at once: a time stamp of many objects would otherwise grow it copy by copy.
    std::size_t size = 16;
    for (uint8_t index : moved_) size += objects_[index]->transform.size() + 1;
    std::string text;
    text.reserve(size);
    text += "{\"transforms\":[";
    for (std::size_t i = 0; i < moved_.size(); ++i) {
        ObjectState& object = *objects_[moved_[i]];
        if (i) text += ',';
        text += object.transform;
        object.moved = false;
    }
    text += "]}";
    moved_.clear();
    out.push_back({Topic::transforms, movedTime_, std::move(text)});
}

void RunMessages::closeTimeStampBefore(uint64_t time, std::vector<TopicMessage>& out) {
    if (!moved_.empty() && time != movedTime_) flush(out);
}

void RunMessages::moved(uint8_t objectIndex, uint64_t time) {
    movedTime_ = time;
    ObjectState& object = *objects_[objectIndex];
    if (object.moved) return;
    object.moved = true;
    moved_.push_back(objectIndex);
}

void RunMessages::addSimulation(const SimInitializationData& record,
                                std::vector<TopicMessage>& out) {
    flush(out);
    if (auto deletion = startRun()) out.push_back(std::move(*deletion));
    simulation_ = TopicMessage{Topic::simulation, nanosecondsOf(record.time), recordText(record)};
    out.push_back(*simulation_);
}

void RunMessages::addObject(const ObjectInitializationData& record,
                            std::vector<TopicMessage>& out) {
    const uint64_t time = nanosecondsOf(record.time);
    ObjectState state;
    state.objectJson = recordText(record);
    state.frame = frames_.assign(record.objectIndex, utf8Text(record.objectName));
    const auto& parent = record.parentIndex == kNoParent || record.parentIndex == record.objectIndex
                             ? std::optional<std::string>()
                             : frames_.frameOf(record.parentIndex);
    state.frameJson = quotedJson(state.frame);
    state.parentJson = quotedJson(parent ? *parent : std::string(kWorldFrame));
    state.entity = entityFor(record, state.frame);
    state.transformTime = time;
    const float origin[3] = {0, 0, 0};
    writeTransformText(state.transform, time, state.parentJson, state.frameJson, origin,
                       Quaternion{});

    closeTimeStampBefore(time, out);
    // An object announced again replaces the one whose transform may be waiting.
    if (objects_[record.objectIndex] && objects_[record.objectIndex]->moved) flush(out);
    out.push_back({Topic::objects, time, state.objectJson});
    out.push_back(
        {Topic::scene, time, sceneUpdateJson(Json::array(), Json::array({state.entity}))});
    objects_[record.objectIndex] = std::move(state);
    moved(record.objectIndex, time);
}

void RunMessages::addCoordinates(const CoordinateData& record, std::vector<TopicMessage>& out,
                                 bool withCoordinates) {
    const uint64_t time = nanosecondsOf(record.time);
    auto& object = objects_[record.objectIndex];
    closeTimeStampBefore(time, out);
    if (object) {
        const float* v = record.values;
        auto finite = [](float value) { return std::isfinite(value) ? value : 0.0f; };
        const float translation[3] = {finite(v[0]), finite(v[1]), finite(v[2])};
        Quaternion rotation = quaternionFromAngles(v[3], v[4], v[5], options_.rotation);
        writeTransformText(object->transform, time, object->parentJson, object->frameJson,
                           translation, rotation);
        object->transformTime = time;
        moved(record.objectIndex, time);
    }
    if (object) object->lastCoordinates.emplace(record);
    if (withCoordinates) out.push_back({Topic::coordinates, time, recordText(record)});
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
    std::vector<std::string> transforms;
    uint64_t latest = 0;
    for (const auto& object : objects_) {
        if (!object) continue;
        switch (topic) {
        case Topic::objects:
            out.push_back({Topic::objects, 0, object->objectJson});
            break;
        case Topic::coordinates:
            if (const auto& last = object->lastCoordinates)
                out.push_back({Topic::coordinates, nanosecondsOf(last->record().time),
                               recordText(last->record())});
            break;
        case Topic::scene:
            list.push_back(object->entity);
            break;
        case Topic::transforms:
            transforms.push_back(object->transform);
            latest = std::max(latest, object->transformTime);
            break;
        default:
            break;
        }
    }
    if (topic == Topic::scene && !list.empty())
        out.push_back({topic, 0, sceneUpdateJson(Json::array(), list)});
    if (topic == Topic::transforms && !transforms.empty())
        out.push_back({topic, latest, frameTransformsText(transforms.data(), transforms.size())});
}

}  // namespace wenlox::tools::formats
