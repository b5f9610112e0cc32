#include "NetworkReceiver.h"

#include <chrono>
#include <thread>

#include "net/SimProtocol.h"
#include "tools/common/SocketErrorText.h"
#include "tools/common/SummaryCounter.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools {

namespace {

const int32_t kBufferSize = 65535;
const int32_t kBacklog = 1;
// While records keep arriving no wait ends, so the stop request is also looked at after
// this many records.
const int kRecordsBetweenStopChecks = 4096;
// A port that cannot be bound again between two runs (another program took it) is retried
// at this pace.
const int kRebindPauseMs = 1000;

void forwardRawBytes(void* context, const unsigned char* bytes, int32_t count) {
    static_cast<RecordSink*>(context)->bytesReceived(bytes, count);
}

}  // namespace

void NetworkReceiver::CloseAndDelete::operator()(SimProtocol* protocol) const {
    protocol->closeConnection();
    delete protocol;
}

NetworkReceiver::NetworkReceiver(ListenSettings settings, RecordSink& sinks, std::ostream& status)
    : settings_(std::move(settings)), sinks_(sinks), status_(status) {}

std::string NetworkReceiver::endpointText() const {
    return settings_.addressText + ":" + std::to_string(settings_.port);
}

int NetworkReceiver::run() {
    for (int connectionNumber = 1;; ++connectionNumber) {
        Connection protocol = acceptClient(connectionNumber);
        if (!protocol) return 0;
        ConnectionSummary summary = serve(*protocol, connectionNumber);
        if (summary.end == StreamEnd::interrupted) return 0;
        if (settings_.once) return summary.damaged() ? 2 : 0;
    }
}

bool NetworkReceiver::pauseUnlessStopped(int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += settings_.waitMs) {
        if (stopRequested()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(settings_.waitMs));
    }
    return !stopRequested();
}

// Null when stopped before a client came.
NetworkReceiver::Connection NetworkReceiver::acceptClient(int connectionNumber) {
    for (;;) {
        Connection protocol(new SimProtocol(kBufferSize));
        protocol->observeRawBytes(forwardRawBytes, &sinks_);
        bool accepted =
            protocol->listenForClient(SOCK_STREAM, settings_.address, settings_.port, kBacklog);
        int32_t error = protocol->getLastError();
        if (!accepted && error != WSAEWOULDBLOCK) {
            if (!bound_) throw ToolError("listen on", endpointText(), socketErrorText(error));
            if (!pauseUnlessStopped(kRebindPauseMs)) return nullptr;
            continue;
        }
        if (!bound_) {
            settings_.port = protocol->localPort();
            bound_ = true;
        }
        listening(settings_.port);
        if (announce) {
            status_ << (connectionNumber == 1 ? "listening on "
                                              : "waiting for the next simulation on ")
                    << endpointText() << '\n'
                    << std::flush;
        }
        // A poll accepts only when a client waits: each poll prints the transport's lines,
        // so the receiver polls once per arriving client, not once per wait.
        while (!accepted) {
            beforeWait();
            if (stopRequested()) return nullptr;
            if (!protocol->waitForData(settings_.waitMs)) continue;
            accepted =
                protocol->listenForClient(SOCK_STREAM, settings_.address, settings_.port, kBacklog);
        }
        if (announce) status_ << "connection " << connectionNumber << " accepted\n" << std::flush;
        return protocol;
    }
}

ConnectionSummary NetworkReceiver::serve(SimProtocol& protocol, int connectionNumber) {
    const auto started = std::chrono::steady_clock::now();
    SummaryCounter counter(connectionNumber);
    ConnectionSummary& summary = counter.current();
    sinks_.connectionStarted(connectionNumber);
    int recordsSinceStopCheck = 0;
    for (;;) {
        SimData* record = nullptr;
        try {
            record = protocol.receiveData();
        } catch (NetworkException* error) {
            summary.end = StreamEnd::receiveError;
            summary.errorText = error->getMessage();
            delete error;
            break;
        }
        if (record) {
            counter.count(*record);
            sinks_.record(*record);
            if (++recordsSinceStopCheck < kRecordsBetweenStopChecks) continue;
            recordsSinceStopCheck = 0;
            if (stopRequested()) {
                summary.end = StreamEnd::interrupted;
                break;
            }
            continue;
        }
        if (protocol.desynchronised()) {
            summary.end = StreamEnd::desynchronised;
            break;
        }
        if (protocol.peerClosed()) {
            summary.end =
                protocol.bytesPending() > 0 ? StreamEnd::truncated : StreamEnd::peerClosed;
            break;
        }
        beforeWait();
        protocol.waitForData(settings_.waitMs);
        if (stopRequested()) {
            summary.end = StreamEnd::interrupted;
            break;
        }
    }
    protocol.closeConnection();
    summary.bytes = protocol.bytesReceived();
    summary.stopOffset = protocol.streamOffset();
    summary.bytesHeld = protocol.bytesPending();
    summary.firstHeldByte = protocol.nextHeldByte();
    summary.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    sinks_.connectionEnded(summary);
    return summary;
}

}  // namespace wenlox::tools
