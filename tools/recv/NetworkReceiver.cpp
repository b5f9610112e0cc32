#include "NetworkReceiver.h"

#include "net/SimListener.h"
#include "net/SimProtocol.h"
#include "tools/common/SocketErrorText.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools {

namespace {

const int32_t kBufferSize = 65535;

// Clients past the bound wait here; twice the bound leaves room for a burst.
int backlogFor(int maxConnections) { return maxConnections * 2 < 8 ? 8 : maxConnections * 2; }

std::string peerText(const SimPeer& peer) {
    char text[32];
    peer.format(text, sizeof text);
    return text;
}

}  // namespace

NetworkReceiver::NetworkReceiver(ListenSettings settings, SinkMaker makeSinks, SharedOutput& output)
    : settings_(std::move(settings)),
      makeSinks_(std::move(makeSinks)),
      output_(output),
      slots_(settings_.maxConnections) {}

NetworkReceiver::~NetworkReceiver() {
    selfStopped_ = true;
    for (Worker& worker : workers_) worker.thread.join();
}

std::string NetworkReceiver::endpointText() const {
    return settings_.addressText + ":" + std::to_string(settings_.port);
}

bool NetworkReceiver::stopping() const { return selfStopped_ || stopRequested(); }

// The end of the --once run comes from its own thread, which cannot end the wait on the
// listening socket: while that run is under way the wait is short, so that the tool
// exits as soon as the run has ended.
int NetworkReceiver::acceptWaitMs() const {
    const int kOnceRunWaitMs = 10;
    if (settings_.once && liveConnections_ > 0 && kOnceRunWaitMs < settings_.waitMs)
        return kOnceRunWaitMs;
    return settings_.waitMs;
}

int NetworkReceiver::run() {
    SimListener listener;
    if (!listener.open(settings_.address, settings_.port, backlogFor(settings_.maxConnections)))
        throw ToolError("listen on", endpointText(), socketErrorText(listener.getLastError()));
    settings_.port = listener.port();
    if (announce) output_.writeStatus("listening on " + endpointText() + "\n");
    listening(settings_.port);

    context_.output = &output_;
    context_.makeSinks = makeSinks_;
    context_.stopping = [this] { return stopping(); };
    context_.nextNumber = [this] { return nextNumber_++; };
    context_.beforeWait = beforeWait;
    context_.waitMs = settings_.waitMs;
    context_.firstRecordTimeoutMs = settings_.firstRecordTimeoutMs;
    context_.announce = announce;

    bool boundAnnounced = false;
    while (!stopping()) {
        if (!slots_.take(settings_.waitMs)) {
            if (announce && !boundAnnounced)
                output_.writeStatus(
                    std::to_string(settings_.maxConnections) +
                    " simulations are being received (--max-connections): the next ones wait "
                    "until one of them ends\n");
            boundAnnounced = true;
            reapFinishedWorkers();
            continue;
        }
        boundAnnounced = false;
        while (!stopping() && !listener.waitForConnection(acceptWaitMs())) {
            if (liveConnections_ == 0) beforeWait();
            reportAcceptFailures(listener);
            reapFinishedWorkers();
        }
        if (stopping()) {
            slots_.giveBack();
            break;
        }
        acceptOne(listener);
        reportAcceptFailures(listener);
    }
    for (Worker& worker : workers_) worker.thread.join();
    workers_.clear();
    if (failure_) std::rethrow_exception(failure_);
    takeWhatWaits(listener);
    std::lock_guard<std::mutex> guard(outcomeMutex_);
    return onceStatus_.value_or(0);
}

// Holds the slot taken for it until its connection's thread ends.
void NetworkReceiver::acceptOne(SimListener& listener) {
    auto protocol = std::make_unique<SimProtocol>(kBufferSize);
    SimPeer peer{};
    if (listener.acceptInto(*protocol, &peer) != 0) {
        slots_.giveBack();
        return;
    }
    ++liveConnections_;
    workers_.emplace_back();
    Worker& worker = workers_.back();
    worker.thread = std::thread(&NetworkReceiver::serve, this, std::move(protocol), peerText(peer),
                                std::ref(worker));
}

void NetworkReceiver::serve(std::unique_ptr<SimProtocol> protocol, std::string peer,
                            Worker& worker) {
    ConnectionOutcome outcome;
    try {
        outcome = receiveConnection(*protocol, peer, context_);
    } catch (const ToolError&) {
        // A sink that cannot go on (a recording that cannot be written) ends the tool, as
        // it would on the main thread: the other runs stop and run() throws the error.
        protocol->closeConnection();
        std::lock_guard<std::mutex> guard(outcomeMutex_);
        if (!failure_) failure_ = std::current_exception();
        selfStopped_ = true;
        outcome = ConnectionOutcome();
    }
    protocol.reset();
    if (outcome.kind == ConnectionKind::run) finishRun(outcome.summary);
    const bool lastOne = --liveConnections_ == 0;
    if (announce && outcome.kind == ConnectionKind::run && lastOne && !stopping())
        output_.writeStatus("waiting for the next simulation on " + endpointText() + "\n");
    if (lastOne && !stopping()) listening(settings_.port);
    worker.done = true;
    slots_.giveBack();
}

// With --once, the first run (a connection that sent something) decides the exit status,
// and whatever else is being received ends with it.
void NetworkReceiver::finishRun(const ConnectionSummary& summary) {
    if (!settings_.once || summary.end == StreamEnd::firstRecordTimeout) return;
    std::lock_guard<std::mutex> guard(outcomeMutex_);
    if (onceStatus_) return;
    onceStatus_ = summary.damaged() ? 2 : 0;
    selfStopped_ = true;
}

// Closing the listener resets the connections still in its backlog, and with them what
// their simulations have sent so far. Each is accepted instead and what it has sent is
// read, shown, recorded and summarised as interrupted.
void NetworkReceiver::takeWhatWaits(SimListener& listener) {
    for (int taken = 0; taken < backlogFor(settings_.maxConnections); ++taken) {
        if (!listener.waitForConnection(0)) return;
        SimProtocol protocol(kBufferSize);
        SimPeer peer{};
        if (listener.acceptInto(protocol, &peer) != 0) continue;
        receiveConnection(protocol, peerText(peer), context_);
    }
}

void NetworkReceiver::reportAcceptFailures(SimListener& listener) {
    AcceptFailures failures = listener.takeAcceptFailures();
    if (failures.count == 0) return;
    output_.writeStatus(
        "cannot accept a connection on " + endpointText() + ": " +
        socketErrorText(failures.lastCode) +
        (failures.count > 1 ? " (" + std::to_string(failures.count) + " times)" : std::string()) +
        "\n");
}

void NetworkReceiver::reapFinishedWorkers() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (!it->done) {
            ++it;
            continue;
        }
        it->thread.join();
        it = workers_.erase(it);
    }
}

}  // namespace wenlox::tools
