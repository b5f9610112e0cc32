#include "ConnectionReceiver.h"

#include <chrono>

#include "TransportMessages.h"
#include "net/SimProtocol.h"
#include "tools/common/SummaryCounter.h"

namespace wenlox::tools {

namespace {

using Clock = std::chrono::steady_clock;

// While records keep arriving no wait ends, so the stop request is also looked at after
// this many records.
const int kRecordsBetweenStopChecks = 4096;

std::string durationText(int milliseconds) {
    if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
    return std::to_string(milliseconds) + " ms";
}

// The run that a connection becomes at its first byte.
class Run {
public:
    Run(const std::string& peer, const ConnectionContext& context, const SimProtocol& protocol)
        : peer_(peer), context_(context), messages_(protocol) {}
    ~Run() {
        if (sinks_ && !ended_) context_.output->runEnded();
    }

    static void onBytes(void* self, const unsigned char* bytes, int32_t count) {
        static_cast<Run*>(self)->bytes(bytes, count);
    }

    bool started() const { return sinks_ != nullptr; }
    SummaryCounter& counter() { return *counter_; }
    RecordSink& sinks() { return *sinks_; }

    // The next record, counted and handed to the sinks with its message; false when none
    // is available now. Throws as receiveData does.
    bool deliverNext(SimProtocol& protocol) {
        MessageBytes message;
        SimData* record = messages_.receive(protocol, message);
        if (!record) return false;
        counter_->count(*record);
        sinks_->record(*record, message);
        return true;
    }

    // The run is no longer live before its summary shows, so that lines of the others
    // that follow the summary are tagged as the runs then live require.
    void end(const ConnectionSummary& summary) {
        context_.output->runEnded();
        ended_ = true;
        sinks_->connectionEnded(summary);
    }

private:
    void bytes(const unsigned char* bytes, int32_t count) {
        messages_.received(bytes, count);
        if (!sinks_) start();
        sinks_->bytesReceived(bytes, count);
    }
    void start() {
        int number = context_.nextNumber();
        counter_ = std::make_unique<SummaryCounter>(number);
        if (context_.announce)
            context_.output->writeStatus("connection " + std::to_string(number) +
                                         " accepted from " + peer_ + "\n");
        sinks_ = context_.makeSinks(number);
        context_.output->runStarted();
        sinks_->connectionStarted(number);
    }

    std::string peer_;
    const ConnectionContext& context_;
    std::unique_ptr<SummaryCounter> counter_;
    std::unique_ptr<RecordSink> sinks_;
    TransportMessages messages_;
    bool ended_ = false;
};

// What is already received when the receiver stops is still handed out: the kernel's
// buffers hold it, and the summary and recording must show all of it.
void drainReceived(SimProtocol& protocol, Run& run) {
    while (run.deliverNext(protocol)) {
    }
}

StreamEnd endAfterStop(SimProtocol& protocol, Run& run) {
    try {
        drainReceived(protocol, run);
    } catch (NetworkException* error) {
        delete error;
    }
    return StreamEnd::interrupted;
}

}  // namespace

ConnectionOutcome receiveConnection(SimProtocol& protocol, const std::string& peer,
                                    const ConnectionContext& context) {
    const auto accepted = Clock::now();
    const auto firstRecordDeadline =
        accepted + std::chrono::milliseconds(context.firstRecordTimeoutMs);
    Run run(peer, context, protocol);
    protocol.observeRawBytes(Run::onBytes, &run);
    StreamEnd end = StreamEnd::peerClosed;
    std::string errorText;
    int recordsSinceStopCheck = 0;
    for (;;) {
        bool delivered = false;
        try {
            delivered = run.deliverNext(protocol);
        } catch (NetworkException* error) {
            end = StreamEnd::receiveError;
            errorText = error->getMessage();
            delete error;
            break;
        }
        if (delivered) {
            if (++recordsSinceStopCheck < kRecordsBetweenStopChecks) continue;
            recordsSinceStopCheck = 0;
            if (context.stopping()) {
                end = endAfterStop(protocol, run);
                break;
            }
            continue;
        }
        if (protocol.desynchronised()) {
            end = StreamEnd::desynchronised;
            break;
        }
        if (protocol.peerClosed()) {
            end = protocol.bytesPending() > 0 ? StreamEnd::truncated : StreamEnd::peerClosed;
            break;
        }
        const auto now = Clock::now();
        if (protocol.recordsReceived() == 0 && now >= firstRecordDeadline) {
            end = StreamEnd::firstRecordTimeout;
            break;
        }
        if (context.stopping()) {
            end = endAfterStop(protocol, run);
            break;
        }
        if (run.started()) run.sinks().flush();
        context.beforeWait();
        int waitMs = context.waitMs;
        if (protocol.recordsReceived() == 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(firstRecordDeadline - now)
                    .count() +
                1;
            if (left < waitMs) waitMs = static_cast<int>(left);
        }
        protocol.waitForData(waitMs);
    }
    protocol.closeConnection();

    ConnectionOutcome outcome;
    if (!run.started()) {
        outcome.kind = end == StreamEnd::firstRecordTimeout ? ConnectionKind::silent
                       : end == StreamEnd::interrupted      ? ConnectionKind::stoppedEmpty
                                                            : ConnectionKind::leftEmpty;
        if (context.announce && outcome.kind == ConnectionKind::silent)
            context.output->writeStatus(
                "closed the connection from " + peer + ": it sent nothing within " +
                durationText(context.firstRecordTimeoutMs) + " (--first-record-timeout)\n");
        if (context.announce && outcome.kind == ConnectionKind::leftEmpty)
            context.output->writeStatus("a client from " + peer +
                                        " left without sending anything; not a simulation\n");
        return outcome;
    }
    ConnectionSummary& summary = run.counter().current();
    summary.end = end;
    summary.errorText = errorText;
    if (end == StreamEnd::firstRecordTimeout)
        summary.errorText = durationText(context.firstRecordTimeoutMs);
    summary.bytes = protocol.bytesReceived();
    summary.stopOffset = protocol.streamOffset();
    summary.bytesHeld = protocol.bytesPending();
    summary.firstHeldByte = protocol.nextHeldByte();
    summary.wallSeconds = std::chrono::duration<double>(Clock::now() - accepted).count();
    run.end(summary);
    outcome.kind = ConnectionKind::run;
    outcome.summary = summary;
    return outcome;
}

}  // namespace wenlox::tools
