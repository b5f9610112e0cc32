#include "NetworkReceiver.h"

#include <chrono>
#include <thread>

#include "SummaryCounter.h"
#include "ToolError.h"
#include "net/SimProtocol.h"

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

std::string socketErrorText(int32_t code) {
    return std::string(SimProtocol::errorText(code)) + " (" + std::to_string(code) + ")";
}

}  // namespace

void NetworkReceiver::CloseAndDelete::operator()(SimProtocol* protocol) const {
    protocol->closeConnection();
    delete protocol;
}

NetworkReceiver::NetworkReceiver(ListenSettings settings, RecordSink& sinks, std::ostream& status)
    : settings(std::move(settings)), sinks(sinks), status(status) {}

std::string NetworkReceiver::endpointText() const {
    return settings.addressText + ":" + std::to_string(settings.port);
}

int NetworkReceiver::run() {
    for (int connectionNumber = 1;; ++connectionNumber) {
        Connection protocol = acceptClient(connectionNumber);
        if (!protocol) return 0;
        ConnectionSummary summary = serve(*protocol, connectionNumber);
        if (summary.end == StreamEnd::interrupted) return 0;
        if (settings.once) return summary.damaged() ? 2 : 0;
    }
}

bool NetworkReceiver::pauseUnlessStopped(int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += settings.waitMs) {
        if (stopRequested()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(settings.waitMs));
    }
    return !stopRequested();
}

// Null when stopped before a client came.
NetworkReceiver::Connection NetworkReceiver::acceptClient(int connectionNumber) {
    for (;;) {
        Connection protocol(new SimProtocol(kBufferSize));
        protocol->observeRawBytes(forwardRawBytes, &sinks);
        bool accepted =
            protocol->listenForClient(SOCK_STREAM, settings.address, settings.port, kBacklog);
        int32_t error = protocol->getLastError();
        if (!accepted && error != WSAEWOULDBLOCK) {
            if (!bound) throw ToolError("listen on", endpointText(), socketErrorText(error));
            if (!pauseUnlessStopped(kRebindPauseMs)) return nullptr;
            continue;
        }
        if (!bound) {
            settings.port = protocol->localPort();
            bound = true;
        }
        listening(settings.port);
        if (announce) {
            status << (connectionNumber == 1 ? "listening on "
                                             : "waiting for the next simulation on ")
                   << endpointText() << '\n'
                   << std::flush;
        }
        // A poll accepts only when a client waits: each poll prints the transport's lines,
        // so the receiver polls once per arriving client, not once per wait.
        while (!accepted) {
            beforeWait();
            if (stopRequested()) return nullptr;
            if (!protocol->waitForData(settings.waitMs)) continue;
            accepted =
                protocol->listenForClient(SOCK_STREAM, settings.address, settings.port, kBacklog);
        }
        if (announce) status << "connection " << connectionNumber << " accepted\n" << std::flush;
        return protocol;
    }
}

ConnectionSummary NetworkReceiver::serve(SimProtocol& protocol, int connectionNumber) {
    const auto started = std::chrono::steady_clock::now();
    SummaryCounter counter(connectionNumber);
    ConnectionSummary& summary = counter.current();
    sinks.connectionStarted(connectionNumber);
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
            sinks.record(*record);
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
        protocol.waitForData(settings.waitMs);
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
    sinks.connectionEnded(summary);
    return summary;
}
