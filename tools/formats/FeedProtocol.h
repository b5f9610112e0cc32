// The JSON side of the live feed's protocol (v1, subprotocol foxglove.websocket.v1): what
// the server says and what it understands from a client, without any network code.
#ifndef WENLOX_TOOLS_FORMATS_FEEDPROTOCOL_H
#define WENLOX_TOOLS_FORMATS_FEEDPROTOCOL_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Channels.h"

namespace wenlox::tools::formats {

constexpr std::string_view kFeedSubprotocol = "foxglove.websocket.v1";
constexpr uint8_t kMessageDataOpcode = 0x01;
// Opcode, subscription id (uint32), receive time in nanoseconds (uint64).
constexpr std::size_t kMessageDataHeaderLength = 1 + 4 + 8;

// The channels of the feed: every topic but the raw bytes, with id = topic + 1.
bool isFeedTopic(Topic topic);
uint32_t feedChannelId(Topic topic);
std::optional<Topic> topicOfFeedChannel(uint32_t channelId);

std::string serverInfoJson(const std::string& name, const std::string& sessionId);
std::string advertiseJson();
// Levels: 0 info, 1 warning, 2 error.
std::string statusJson(int level, const std::string& message);

struct ClientRequest {
    enum class Kind { subscribe, unsubscribe, ignored, invalid };
    Kind kind = Kind::ignored;
    std::vector<std::pair<uint32_t, uint32_t>> subscriptions;  // subscription id, channel id
    std::vector<uint32_t> subscriptionIds;                     // to unsubscribe
    std::string problem;                                       // for invalid
};

// One text message of a client. Operations the feed does not offer are ignored.
ClientRequest parseClientRequest(std::string_view text);

// The binary message-data header for one subscription.
void putMessageDataHeader(unsigned char* header, uint32_t subscriptionId, uint64_t time);

}  // namespace wenlox::tools::formats

#endif
