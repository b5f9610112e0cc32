// One connection to the servers of a NATS cluster, with JetStream, and the two streams
// the runs go into. libnats stays behind this header.
#ifndef WENLOX_TOOLS_PUBLISH_NATSLINK_H
#define WENLOX_TOOLS_PUBLISH_NATSLINK_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wenlox::tools::publish {

// How to reach and where to store. Secrets are read from files, never taken as text.
struct NatsSettings {
    std::vector<std::string> servers;  // nats://HOST:PORT each
    std::string credentialsFile;       // a NATS credentials file
    std::string tokenFile;             // a file holding the token
    std::string tlsCaFile;             // the certificate authority that signed the servers'
    int replicas = 1;
    int64_t maxAgeSeconds = 0;  // 0: no limit
    int64_t maxBytes = -1;      // -1: no limit
};

// "nats://HOST:PORT[,HOST:PORT...]" as one URL per server; throws ToolError for a text
// of another form.
std::vector<std::string> serverUrls(const std::string& option, const std::string& text);
// The servers as the user wrote them, for messages.
std::string serversText(const std::vector<std::string>& servers);

// A received message: its subject, body and headers that matter here.
struct NatsMessage {
    std::string subject;
    std::string data;
    uint64_t pending = 0;  // messages of the subscription still to come after this one
};

enum class PublishResult { stored, duplicate, claimedElsewhere, failed };

class NatsLink {
public:
    // With `waitForServers`, a server that is not there yet is tried again in the
    // background and the link reconnects forever; otherwise connecting fails at once.
    // A server that refuses the credentials is an error either way. Throws ToolError.
    NatsLink(const NatsSettings& settings, bool waitForServers);
    ~NatsLink();
    NatsLink(const NatsLink&) = delete;
    NatsLink& operator=(const NatsLink&) = delete;

    bool connected() const;
    // Why the last attempt failed, in the client's words; empty when nothing failed.
    std::string lastError() const;
    // Set when a server refused the credentials: publishing cannot succeed.
    bool refused() const;

    // Creates WENLOX_RECORDS and WENLOX_STATE where missing. False (with lastError())
    // when the servers did not answer.
    bool ensureStreams();

    // Publishes and waits for the stream's acknowledgement. `onlyIfNew` stores the
    // message only when its subject has none yet (claimedElsewhere otherwise).
    PublishResult publish(const std::string& subject, const std::string& data,
                          const std::string& messageId, bool onlyIfNew, int timeoutMs);

    // The newest message of each subject matching `filter` in `stream`.
    std::vector<NatsMessage> lastPerSubject(const char* stream, const std::string& filter);

    // An ordered reading of `filter` from the first message on.
    class Reader {
    public:
        virtual ~Reader() = default;
        // The next message, or false when none came within timeoutMs.
        virtual bool next(NatsMessage& message, int timeoutMs) = 0;
    };
    std::unique_ptr<Reader> read(const char* stream, const std::string& filter);

    // What is published on `subject` from now on, as a plain subscriber gets it (a
    // dashboard, a benchmark): nothing stored before.
    std::unique_ptr<Reader> listen(const std::string& subject);

    // True when `stream` holds a message on `subject`.
    bool holds(const char* stream, const std::string& subject);

    struct Handles;

private:
    std::unique_ptr<Reader> readFrom(const char* stream, const std::string& filter,
                                     bool lastPerSubject);
    bool holdsAny(const char* stream);

    std::unique_ptr<Handles> handles_;
};

}  // namespace wenlox::tools::publish

#endif
