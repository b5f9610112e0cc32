// The channels that carry a run in the ecosystem's formats: the same topics live and in
// recordings, except /wenlox/raw, which only recordings hold.
#ifndef WENLOX_TOOLS_FORMATS_CHANNELS_H
#define WENLOX_TOOLS_FORMATS_CHANNELS_H

#include <array>
#include <cstddef>
#include <string_view>

namespace wenlox::tools::formats {

enum class Topic { transforms, scene, simulation, objects, coordinates, raw };

struct ChannelInfo {
    Topic topic;
    std::string_view name;             // /tf, /scene, ...
    std::string_view schemaName;       // empty: no schema (the raw bytes)
    std::string_view schemaEncoding;   // jsonschema, or empty with no schema
    std::string_view messageEncoding;  // json, or the raw channel's private encoding
};

// The raw channel's payload: one record's message exactly as it arrived.
constexpr std::string_view kRawEncoding = "wenlox.message";
constexpr std::size_t kTopicCount = 6;

// In the order of `Topic`.
const std::array<ChannelInfo, kTopicCount>& channels();
const ChannelInfo& channel(Topic topic);

// The JSON Schema text of a channel; empty for the raw channel.
std::string_view schemaText(const ChannelInfo& channel);

}  // namespace wenlox::tools::formats

#endif
