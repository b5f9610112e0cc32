#include "FeedProtocol.h"

#include <nlohmann/json.hpp>

#include "McapWriter.h"

namespace wenlox::tools::formats {

namespace {

using Json = nlohmann::ordered_json;

bool readId(const nlohmann::json& value, uint32_t& id) {
    if (!value.is_number_unsigned() || value.get<uint64_t>() > UINT32_MAX) return false;
    id = value.get<uint32_t>();
    return true;
}

ClientRequest invalid(std::string problem) {
    ClientRequest request;
    request.kind = ClientRequest::Kind::invalid;
    request.problem = std::move(problem);
    return request;
}

}  // namespace

bool isFeedTopic(Topic topic) { return topic != Topic::raw; }

uint32_t feedChannelId(Topic topic) { return static_cast<uint32_t>(topic) + 1; }

std::optional<Topic> topicOfFeedChannel(uint32_t channelId) {
    if (channelId == 0 || channelId > kTopicCount) return std::nullopt;
    Topic topic = static_cast<Topic>(channelId - 1);
    if (!isFeedTopic(topic)) return std::nullopt;
    return topic;
}

std::string serverInfoJson(const std::string& name, const std::string& sessionId) {
    return Json{{"op", "serverInfo"},
                {"name", name},
                {"capabilities", Json::array()},
                {"supportedEncodings", Json::array()},
                {"metadata", Json{{"version", wenloxVersion()}}},
                {"sessionId", sessionId}}
        .dump();
}

std::string advertiseJson() {
    Json list = Json::array();
    for (const ChannelInfo& info : channels()) {
        if (!isFeedTopic(info.topic)) continue;
        list.push_back(Json{{"id", feedChannelId(info.topic)},
                            {"topic", info.name},
                            {"encoding", info.messageEncoding},
                            {"schemaName", info.schemaName},
                            {"schema", schemaText(info)},
                            {"schemaEncoding", info.schemaEncoding}});
    }
    return Json{{"op", "advertise"}, {"channels", list}}.dump();
}

std::string statusJson(int level, const std::string& message) {
    const bool asciiOnly = true;
    return Json{{"op", "status"}, {"level", level}, {"message", message}}.dump(-1, ' ', asciiOnly);
}

ClientRequest parseClientRequest(std::string_view text) {
    nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return invalid("a client message must be a JSON object");
    auto op = message.find("op");
    if (op == message.end() || !op->is_string()) return invalid("a client message needs an op");
    ClientRequest request;
    if (*op == "subscribe") {
        auto list = message.find("subscriptions");
        if (list == message.end() || !list->is_array())
            return invalid("subscribe needs a list of subscriptions");
        for (const auto& entry : *list) {
            uint32_t id = 0, channelId = 0;
            if (!entry.is_object() || !entry.contains("id") || !entry.contains("channelId") ||
                !readId(entry["id"], id) || !readId(entry["channelId"], channelId))
                return invalid("a subscription needs an id and a channelId");
            request.subscriptions.emplace_back(id, channelId);
        }
        request.kind = ClientRequest::Kind::subscribe;
    } else if (*op == "unsubscribe") {
        auto list = message.find("subscriptionIds");
        if (list == message.end() || !list->is_array())
            return invalid("unsubscribe needs a list of subscriptionIds");
        for (const auto& entry : *list) {
            uint32_t id = 0;
            if (!readId(entry, id)) return invalid("a subscription id is a number");
            request.subscriptionIds.push_back(id);
        }
        request.kind = ClientRequest::Kind::unsubscribe;
    }
    return request;
}

void putMessageDataHeader(unsigned char* header, uint32_t subscriptionId, uint64_t time) {
    header[0] = kMessageDataOpcode;
    for (int i = 0; i < 4; ++i)
        header[1 + i] = static_cast<unsigned char>(subscriptionId >> (8 * i));
    for (int i = 0; i < 8; ++i) header[5 + i] = static_cast<unsigned char>(time >> (8 * i));
}

}  // namespace wenlox::tools::formats
