#include "FeedRoom.h"

#include "FeedProtocol.h"

namespace wenlox::tools::formats {

namespace {

constexpr const char* kServerName = "wenlox-recv";

bool isPeriodic(Topic topic) { return topic == Topic::transforms || topic == Topic::coordinates; }

}  // namespace

FeedRoom::FeedRoom(const MessageOptions& options, web::MailboxLimits clientLimits)
    : run_(options), clientLimits_(clientLimits) {}

FeedRoom::ClientId FeedRoom::join() {
    ClientId id = nextId_++;
    Client& client = clients_.emplace(id, Client(clientLimits_)).first->second;
    sendText(client, serverInfoJson(kServerName, "wenlox-" + std::to_string(runs_)));
    sendText(client, advertiseJson());
    return id;
}

void FeedRoom::leave(ClientId id) { clients_.erase(id); }

web::Mailbox* FeedRoom::mailbox(ClientId id) {
    auto found = clients_.find(id);
    return found == clients_.end() ? nullptr : &found->second.box;
}

std::vector<FeedRoom::ClientId> FeedRoom::clients() const {
    std::vector<ClientId> ids;
    for (const auto& entry : clients_) ids.push_back(entry.first);
    return ids;
}

std::size_t FeedRoom::subscriptionCount() const {
    std::size_t count = 0;
    for (const auto& entry : clients_) count += entry.second.subscriptions.size();
    return count;
}

void FeedRoom::sendText(Client& client, std::string text) {
    client.box.pushKept(std::make_shared<const std::string>(std::move(text)));
}

void FeedRoom::send(Client& client, uint32_t subscriptionId, const TopicMessage& message,
                    const SharedText& payload) {
    web::Framing framing;
    framing.binary = true;
    framing.prefixLength = kMessageDataHeaderLength;
    putMessageDataHeader(framing.prefix.data(), subscriptionId, message.logTime);
    client.box.push(payload,
                    isPeriodic(message.topic) ? web::MessageKind::frame : web::MessageKind::kept, 0,
                    framing);
}

void FeedRoom::clientSaid(ClientId id, std::string_view text) {
    auto found = clients_.find(id);
    if (found == clients_.end()) return;
    Client& client = found->second;
    ClientRequest request = parseClientRequest(text);
    switch (request.kind) {
    case ClientRequest::Kind::invalid:
        return sendText(client, statusJson(2, request.problem));
    case ClientRequest::Kind::subscribe:
        for (const auto& [subscriptionId, channelId] : request.subscriptions)
            subscribe(client, subscriptionId, channelId);
        return;
    case ClientRequest::Kind::unsubscribe:
        for (uint32_t subscriptionId : request.subscriptionIds)
            client.subscriptions.erase(subscriptionId);
        return;
    case ClientRequest::Kind::ignored:
        return;
    }
}

void FeedRoom::subscribe(Client& client, uint32_t subscriptionId, uint32_t channelId) {
    std::optional<Topic> topic = topicOfFeedChannel(channelId);
    if (!topic) return sendText(client, statusJson(1, "no channel " + std::to_string(channelId)));
    if (client.subscriptions.count(subscriptionId))
        return sendText(
            client, statusJson(1, "subscription " + std::to_string(subscriptionId) + " is taken"));
    client.subscriptions[subscriptionId] = *topic;
    scratch_.clear();
    run_.currentState(*topic, scratch_);
    for (const TopicMessage& message : scratch_)
        send(client, subscriptionId, message, std::make_shared<const std::string>(message.json));
}

void FeedRoom::deliver(TopicMessage& message) {
    SharedText payload;
    for (auto& [id, client] : clients_) {
        for (const auto& [subscriptionId, topic] : client.subscriptions) {
            if (topic != message.topic) continue;
            if (!payload) payload = std::make_shared<const std::string>(std::move(message.json));
            send(client, subscriptionId, message, payload);
        }
    }
}

void FeedRoom::runStarted() {
    flush();
    ++runs_;
    if (auto deletion = run_.startRun()) deliver(*deletion);
}

bool FeedRoom::anyoneOn(Topic topic) const {
    for (const auto& entry : clients_)
        for (const auto& subscription : entry.second.subscriptions)
            if (subscription.second == topic) return true;
    return false;
}

void FeedRoom::record(const SimData& record) {
    scratch_.clear();
    // Most of the stream is coordinates: their own channel's text is made only for a taker.
    run_.add(record, scratch_, anyoneOn(Topic::coordinates));
    for (TopicMessage& message : scratch_) deliver(message);
}

void FeedRoom::flush() {
    scratch_.clear();
    run_.flush(scratch_);
    for (TopicMessage& message : scratch_) deliver(message);
}

}  // namespace wenlox::tools::formats
