// The feed's clients and what each is sent, without any network code: the server thread
// hands it what the clients say and the records of the run, and writes out each client's
// queue.
//
// A client is greeted with the server's info and the advertisement of every channel. On
// subscribing to a channel it is sent the channel's current state at once (RunMessages),
// then every new message of the channel, until it unsubscribes. A new run sends every
// subscriber of /scene the deletion of the last run's entities.
#ifndef WENLOX_TOOLS_FORMATS_FEEDROOM_H
#define WENLOX_TOOLS_FORMATS_FEEDROOM_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "RunMessages.h"
#include "tools/web/Mailbox.h"

namespace wenlox::tools::formats {

using SharedText = web::SharedMessage;

// Each client's messages wait in a mailbox of the web server's: transforms and
// coordinates are its frames, dropped oldest first past `clientLimits.frames`;
// the rest is kept, and a client whose mailbox still outgrows the byte budget
// is let go.
class FeedRoom {
public:
    using ClientId = uint64_t;

    FeedRoom(const MessageOptions& options, web::MailboxLimits clientLimits);

    ClientId join();
    void leave(ClientId id);
    // One text message of the client.
    void clientSaid(ClientId id, std::string_view text);

    void runStarted();
    void record(const SimData& record);
    // The stream paused (the inbox is empty): the /tf message of the open time stamp goes.
    void flush();

    web::Mailbox* mailbox(ClientId id);
    std::vector<ClientId> clients() const;
    std::size_t subscriptionCount() const;

private:
    struct Client {
        explicit Client(web::MailboxLimits limits) : box(limits) {}
        web::Mailbox box;
        std::map<uint32_t, Topic> subscriptions;  // by subscription id
    };

    void subscribe(Client& client, uint32_t subscriptionId, uint32_t channelId);
    bool anyoneOn(Topic topic) const;
    // Takes the message's text when anyone is subscribed.
    void deliver(TopicMessage& message);
    static void send(Client& client, uint32_t subscriptionId, const TopicMessage& message,
                     const SharedText& payload);
    static void sendText(Client& client, std::string text);

    RunMessages run_;
    web::MailboxLimits clientLimits_;
    std::map<ClientId, Client> clients_;
    ClientId nextId_ = 1;
    std::vector<TopicMessage> scratch_;
    uint64_t runs_ = 0;
};

}  // namespace wenlox::tools::formats

#endif
