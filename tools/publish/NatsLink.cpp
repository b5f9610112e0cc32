#include "NatsLink.h"

#include <nats/nats.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

#include "RunNames.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools::publish {

namespace {

const int64_t kApiWaitMs = 5000;
const int64_t kConnectTimeoutMs = 2000;
const int64_t kReconnectWaitMs = 250;
const int kReadTimeoutMs = 2000;

std::string trimmed(std::string text) {
    const char* space = " \t\r\n";
    text.erase(text.find_last_not_of(space) + 1);
    text.erase(0, text.find_first_not_of(space));
    return text;
}

std::string fileText(const std::string& what, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("read " + what, path, lastFileErrorText());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string statusText(natsStatus status) {
    natsStatus last = NATS_OK;
    const char* detail = nats_GetLastError(&last);
    std::string text = natsStatus_GetText(status);
    if (detail && *detail && text.find(detail) == std::string::npos)
        text += std::string(": ") + detail;
    return text;
}

bool authenticationFailure(const std::string& text) {
    return text.find("uthoriz") != std::string::npos || text.find("uthentic") != std::string::npos;
}

}  // namespace

std::vector<std::string> serverUrls(const std::string& option, const std::string& text) {
    const std::string scheme = "nats://";
    if (text.compare(0, scheme.size(), scheme) != 0 || text.size() == scheme.size())
        throw ToolError("use " + option, text, "give nats://HOST:PORT[,HOST:PORT...]");
    std::vector<std::string> urls;
    std::string rest = text.substr(scheme.size());
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t comma = rest.find(',', start);
        std::string server = rest.substr(start, comma == std::string::npos ? comma : comma - start);
        if (server.compare(0, scheme.size(), scheme) == 0) server.erase(0, scheme.size());
        if (server.empty() || server.find_first_of("/@ ") != std::string::npos ||
            server.find(':') == std::string::npos)
            throw ToolError("use " + option, text, "give nats://HOST:PORT[,HOST:PORT...]");
        urls.push_back(scheme + server);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return urls;
}

std::string serversText(const std::vector<std::string>& servers) {
    std::string text;
    for (const std::string& server : servers) text += (text.empty() ? "" : ",") + server;
    return text;
}

struct NatsLink::Handles {
    natsOptions* options = nullptr;
    natsConnection* connection = nullptr;
    jsCtx* jetStream = nullptr;
    NatsSettings settings;
    mutable std::mutex mutex;
    std::string lastError;
    std::atomic<bool> refused{false};

    void fail(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        lastError = text;
        if (authenticationFailure(text)) refused = true;
    }

    static void onError(natsConnection* connection, natsSubscription*, natsStatus status,
                        void* self) {
        const char* text = nullptr;
        natsConnection_GetLastError(connection, &text);
        static_cast<Handles*>(self)->fail(text && *text ? text : natsStatus_GetText(status));
    }
    static void onConnected(natsConnection*, void*) {}
    static void onDisconnected(natsConnection* connection, void* self) {
        const char* text = nullptr;
        natsConnection_GetLastError(connection, &text);
        if (text && *text) static_cast<Handles*>(self)->fail(text);
    }

    ~Handles() {
        if (jetStream) jsCtx_Destroy(jetStream);
        if (connection) {
            natsConnection_Close(connection);
            natsConnection_Destroy(connection);
        }
        if (options) natsOptions_Destroy(options);
    }
};

NatsLink::NatsLink(const NatsSettings& settings, bool waitForServers)
    : handles_(std::make_unique<Handles>()) {
    // The client's locks spin by default: a publishing thread that waits for each
    // acknowledgement would burn a core doing so.
    static std::once_flag opened;
    std::call_once(opened, [] { nats_Open(0); });
    Handles& h = *handles_;
    h.settings = settings;
    const std::string servers = serversText(settings.servers);
    auto check = [&servers](natsStatus status, const std::string& what) {
        if (status != NATS_OK) throw ToolError(what + " for", servers, statusText(status));
    };
    check(natsOptions_Create(&h.options), "set up the NATS client");
    std::vector<const char*> urls;
    for (const std::string& url : settings.servers) urls.push_back(url.c_str());
    check(natsOptions_SetServers(h.options, urls.data(), static_cast<int>(urls.size())),
          "use the servers");
    check(natsOptions_SetTimeout(h.options, kConnectTimeoutMs), "set the connect timeout");
    if (!settings.tokenFile.empty()) {
        std::string token = trimmed(fileText("token file", settings.tokenFile));
        check(natsOptions_SetToken(h.options, token.c_str()), "use the token");
    }
    if (!settings.credentialsFile.empty()) {
        fileText("credentials file", settings.credentialsFile);
        check(natsOptions_SetUserCredentialsFromFiles(h.options, settings.credentialsFile.c_str(),
                                                      nullptr),
              "use the credentials");
    }
    if (!settings.tlsCaFile.empty()) {
        fileText("certificate authority file", settings.tlsCaFile);
        check(natsOptions_SetSecure(h.options, true), "use TLS");
        check(natsOptions_LoadCATrustedCertificates(h.options, settings.tlsCaFile.c_str()),
              "load the certificate authority " + settings.tlsCaFile);
    }
    natsOptions_SetErrorHandler(h.options, &Handles::onError, &h);
    natsOptions_SetDisconnectedCB(h.options, &Handles::onDisconnected, &h);
    if (waitForServers) {
        natsOptions_SetMaxReconnect(h.options, -1);
        natsOptions_SetReconnectWait(h.options, kReconnectWaitMs);
    }
    natsStatus status = natsConnection_Connect(&h.connection, h.options);
    // Once connecting goes on in the background, a refusal shows only as "no server
    // available": the first try is made here, and only a server not there is waited for.
    if (waitForServers && status == NATS_NO_SERVER) {
        natsOptions_SetRetryOnFailedConnect(h.options, true, &Handles::onConnected, &h);
        status = natsConnection_Connect(&h.connection, h.options);
    }
    if (status != NATS_OK && status != NATS_NOT_YET_CONNECTED) {
        std::string reason = statusText(status);
        const bool refusal = status == NATS_CONNECTION_AUTH_FAILED || authenticationFailure(reason);
        // A publisher reports the refusal and lets the receiver go on without it.
        if (refusal && waitForServers) {
            h.lastError = reason;
            h.refused = true;
            return;
        }
        if (refusal)
            throw ToolError("connect to", servers,
                            "the server refused the credentials (" + reason + ")");
        throw ToolError("connect to", servers, reason);
    }
    jsOptions jsOpts;
    jsOptions_Init(&jsOpts);
    jsOpts.Wait = kApiWaitMs;
    check(natsConnection_JetStream(&h.jetStream, h.connection, &jsOpts), "use JetStream");
}

NatsLink::~NatsLink() = default;

bool NatsLink::connected() const {
    return handles_->connection != nullptr &&
           natsConnection_Status(handles_->connection) == NATS_CONN_STATUS_CONNECTED;
}

std::string NatsLink::lastError() const {
    std::lock_guard<std::mutex> lock(handles_->mutex);
    return handles_->lastError;
}

bool NatsLink::refused() const { return handles_->refused; }

bool NatsLink::ensureStreams() {
    Handles& h = *handles_;
    struct Wanted {
        const char* name;
        std::vector<const char*> subjects;
        int64_t perSubject;
    };
    const Wanted wanted[] = {
        {kRecordsStream, {"wenlox.v1.*.*.records"}, -1},
        // A late subscriber gets the newest of each: the run's description, its latest
        // frame and how it stands.
        {kStateStream,
         {"wenlox.v1.*.*.simulation", "wenlox.v1.*.*.objects", "wenlox.v1.*.*.frame",
          "wenlox.v1.*.*.status"},
         1},
    };
    for (const Wanted& stream : wanted) {
        jsStreamInfo* info = nullptr;
        jsErrCode code = static_cast<jsErrCode>(0);
        natsStatus status = js_GetStreamInfo(&info, h.jetStream, stream.name, nullptr, &code);
        if (status == NATS_OK) {
            jsStreamInfo_Destroy(info);
            continue;
        }
        if (status != NATS_NOT_FOUND && code != JSStreamNotFoundErr) {
            h.fail(statusText(status));
            return false;
        }
        jsStreamConfig config;
        jsStreamConfig_Init(&config);
        config.Name = stream.name;
        config.Subjects = const_cast<const char**>(stream.subjects.data());
        config.SubjectsLen = static_cast<int>(stream.subjects.size());
        config.Storage = js_FileStorage;
        config.Replicas = h.settings.replicas;
        config.MaxMsgsPerSubject = stream.perSubject;
        config.MaxBytes = h.settings.maxBytes;
        config.MaxAge = h.settings.maxAgeSeconds * 1000000000LL;
        status = js_AddStream(&info, h.jetStream, &config, nullptr, &code);
        if (status != NATS_OK) {
            h.fail(statusText(status));
            return false;
        }
        jsStreamInfo_Destroy(info);
    }
    return true;
}

PublishResult NatsLink::publish(const std::string& subject, const std::string& data,
                                const std::string& messageId, bool onlyIfNew, int timeoutMs) {
    Handles& h = *handles_;
    jsPubOptions options;
    jsPubOptions_Init(&options);
    options.MsgId = messageId.c_str();
    options.MaxWait = timeoutMs;
    options.ExpectNoMessage = onlyIfNew;
    jsPubAck* ack = nullptr;
    jsErrCode code = static_cast<jsErrCode>(0);
    natsStatus status = js_Publish(&ack, h.jetStream, subject.c_str(), data.data(),
                                   static_cast<int>(data.size()), &options, &code);
    if (status == NATS_OK) {
        bool duplicate = ack && ack->Duplicate;
        jsPubAck_Destroy(ack);
        return duplicate ? PublishResult::duplicate : PublishResult::stored;
    }
    if (code == JSStreamWrongLastSequenceErr) return PublishResult::claimedElsewhere;
    h.fail(statusText(status));
    return PublishResult::failed;
}

namespace {

class SubscriptionReader : public NatsLink::Reader {
public:
    explicit SubscriptionReader(natsSubscription* subscription) : subscription_(subscription) {}
    ~SubscriptionReader() override {
        natsSubscription_Unsubscribe(subscription_);
        natsSubscription_Destroy(subscription_);
    }

    bool next(NatsMessage& message, int timeoutMs) override {
        natsMsg* received = nullptr;
        if (natsSubscription_NextMsg(&received, subscription_, timeoutMs) != NATS_OK) return false;
        message.subject = natsMsg_GetSubject(received);
        message.data.assign(natsMsg_GetData(received),
                            static_cast<std::size_t>(natsMsg_GetDataLength(received)));
        message.pending = 0;
        jsMsgMetaData* meta = nullptr;
        if (natsMsg_GetMetaData(&meta, received) == NATS_OK) {
            message.pending = meta->NumPending;
            jsMsgMetaData_Destroy(meta);
        }
        natsMsg_Destroy(received);
        return true;
    }

    uint64_t matching() {
        jsConsumerInfo* info = nullptr;
        if (natsSubscription_GetConsumerInfo(&info, subscription_, nullptr, nullptr) != NATS_OK)
            return 0;
        // A push consumer may have handed messages out already.
        uint64_t pending = info->NumPending + info->Delivered.Consumer;
        jsConsumerInfo_Destroy(info);
        return pending;
    }

private:
    natsSubscription* subscription_;
};

}  // namespace

std::unique_ptr<NatsLink::Reader> NatsLink::read(const char* stream, const std::string& filter) {
    return readFrom(stream, filter, false);
}

std::unique_ptr<NatsLink::Reader> NatsLink::readFrom(const char* stream, const std::string& filter,
                                                     bool lastPerSubject) {
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = stream;
    options.Ordered = true;
    options.Config.DeliverPolicy = lastPerSubject ? js_DeliverLastPerSubject : js_DeliverAll;
    natsSubscription* subscription = nullptr;
    jsErrCode code = static_cast<jsErrCode>(0);
    natsStatus status = js_SubscribeSync(&subscription, handles_->jetStream, filter.c_str(),
                                         nullptr, &options, &code);
    if (status != NATS_OK)
        throw ToolError("read " + filter + " from", serversText(handles_->settings.servers),
                        statusText(status));
    return std::make_unique<SubscriptionReader>(subscription);
}

std::vector<NatsMessage> NatsLink::lastPerSubject(const char* stream, const std::string& filter) {
    std::vector<NatsMessage> messages;
    if (!holdsAny(stream)) return messages;
    std::unique_ptr<Reader> reader = readFrom(stream, filter, true);
    auto* subscription = static_cast<SubscriptionReader*>(reader.get());
    if (subscription->matching() == 0) return messages;
    NatsMessage message;
    while (reader->next(message, kReadTimeoutMs)) {
        messages.push_back(message);
        if (message.pending == 0) break;
    }
    return messages;
}

std::unique_ptr<NatsLink::Reader> NatsLink::listen(const std::string& subject) {
    natsSubscription* subscription = nullptr;
    natsStatus status =
        natsConnection_SubscribeSync(&subscription, handles_->connection, subject.c_str());
    if (status == NATS_OK) status = natsConnection_Flush(handles_->connection);
    if (status != NATS_OK)
        throw ToolError("subscribe to " + subject + " at", serversText(handles_->settings.servers),
                        statusText(status));
    return std::make_unique<SubscriptionReader>(subscription);
}

bool NatsLink::holdsAny(const char* stream) {
    jsStreamInfo* info = nullptr;
    jsErrCode code = static_cast<jsErrCode>(0);
    natsStatus status = js_GetStreamInfo(&info, handles_->jetStream, stream, nullptr, &code);
    if (status != NATS_OK) return false;
    bool any = info->State.Msgs > 0;
    jsStreamInfo_Destroy(info);
    return any;
}

bool NatsLink::holds(const char* stream, const std::string& subject) {
    natsMsg* message = nullptr;
    jsErrCode code = static_cast<jsErrCode>(0);
    if (js_GetLastMsg(&message, handles_->jetStream, stream, subject.c_str(), nullptr, &code) !=
        NATS_OK)
        return false;
    natsMsg_Destroy(message);
    return true;
}

}  // namespace wenlox::tools::publish
