#include "Channels.h"

#include "FoxgloveSchemas.h"

namespace wenlox::tools::formats {

namespace {

// Our own channels follow the receiver's jsonl lines field for field, so that a tool that
// reads one reads the other.
constexpr std::string_view kSimulationSchema =
    R"({"title":"wenlox.Simulation","type":"object",)"
    R"("properties":{"type":{"type":"integer","const":1},"time":{"type":"integer"},)"
    R"("simulationName":{"type":"string"},"duration":{"type":"integer",)"
    R"("description":"stop time in milliseconds"},"objectCount":{"type":"integer"}}})";

constexpr std::string_view kObjectSchema =
    R"({"title":"wenlox.Object","type":"object",)"
    R"("properties":{"type":{"type":"integer","const":2},"time":{"type":"integer"},)"
    R"("objectIndex":{"type":"integer"},"parentIndex":{"type":"integer",)"
    R"("description":"255: no parent"},"meshName":{"type":"string"},)"
    R"("objectName":{"type":"string"},"geometry":{"type":"array","items":{"type":"number"}},)"
    R"("updateRate":{"type":"integer","description":"samples per second"}}})";

constexpr std::string_view kCoordinatesSchema =
    R"({"title":"wenlox.Coordinates",)"
    R"("type":"object","properties":{"type":{"type":"integer","const":3},)"
    R"("time":{"type":"integer","description":"milliseconds"},)"
    R"("objectIndex":{"type":"integer"},)"
    R"("attributes":{"type":"array","items":{"type":"integer"}},)"
    R"("values":{"type":"array","items":{"type":"number"}}}})";

}  // namespace

const std::array<ChannelInfo, kTopicCount>& channels() {
    static const std::array<ChannelInfo, kTopicCount> table{{
        {Topic::transforms, "/tf", "foxglove.FrameTransforms", "jsonschema", "json"},
        {Topic::scene, "/scene", "foxglove.SceneUpdate", "jsonschema", "json"},
        {Topic::simulation, "/wenlox/simulation", "wenlox.Simulation", "jsonschema", "json"},
        {Topic::objects, "/wenlox/objects", "wenlox.Object", "jsonschema", "json"},
        {Topic::coordinates, "/wenlox/coordinates", "wenlox.Coordinates", "jsonschema", "json"},
        {Topic::raw, "/wenlox/raw", "", "", kRawEncoding},
    }};
    return table;
}

const ChannelInfo& channel(Topic topic) { return channels()[static_cast<std::size_t>(topic)]; }

std::string_view schemaText(const ChannelInfo& channel) {
    switch (channel.topic) {
    case Topic::simulation:
        return kSimulationSchema;
    case Topic::objects:
        return kObjectSchema;
    case Topic::coordinates:
        return kCoordinatesSchema;
    case Topic::raw:
        return {};
    default:
        return foxgloveSchema(channel.schemaName);
    }
}

}  // namespace wenlox::tools::formats
