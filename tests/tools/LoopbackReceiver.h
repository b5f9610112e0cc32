// The network receiver on a free loopback port, run on its own thread, and a client that
// sends records or any bytes at all.
#ifndef WENLOX_TESTS_TOOLS_LOOPBACKRECEIVER_H
#define WENLOX_TESTS_TOOLS_LOOPBACKRECEIVER_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "EventCount.h"
#include "KnownStream.h"
#include "net/SimProtocol.h"
#include "tests/support/WatchedText.h"
#include "tools/common/RecordingSink.h"
#include "tools/common/SinkList.h"
#include "tools/common/ToolError.h"
#include "tools/recv/NetworkReceiver.h"

namespace wenlox::test {

using namespace wenlox::tools;

const auto kPatience = std::chrono::seconds(10);

class LoopbackReceiver {
public:
    using Adjustment = std::function<void(ListenSettings&)>;

    // Every run goes to the one sink list `sinks`, one call at a time.
    LoopbackReceiver(RecordSink& sinks, bool once, int port = 0, Adjustment adjust = {})
        : LoopbackReceiver(
              [this, &sinks](int) { return std::make_unique<ForwardingSink>(sinks, sinksLock_); },
              once, port, std::move(adjust)) {}

    // Each run gets sinks of its own from `makeSinks`, called on the run's thread.
    LoopbackReceiver(SinkMaker makeSinks, bool once, int port = 0, Adjustment adjust = {}) {
        ListenSettings settings;
        settings.address = htonl(INADDR_LOOPBACK);
        settings.port = port;
        settings.once = once;
        settings.waitMs = 20;
        if (adjust) adjust(settings);
        receiver_ = std::make_unique<NetworkReceiver>(settings, std::move(makeSinks), output_);
        receiver_->stopRequested = [this] { return stop_.load(); };
        receiver_->listening = [this](int boundPort) {
            if (readyCount_.add() == 0) portPromise_.set_value(boundPort);
        };
        outcome_ = std::async(std::launch::async, [this]() -> std::optional<int> {
            try {
                return receiver_->run();
            } catch (const ToolError& error) {
                errorText = error.what();
                return std::nullopt;
            }
        });
    }
    ~LoopbackReceiver() {
        stop_ = true;
        if (outcome_.valid()) outcome_.wait();
    }

    // The bound port, or 0 when the receiver did not bind in time.
    int port() {
        std::future<int> bound = portPromise_.get_future();
        if (bound.wait_for(kPatience) != std::future_status::ready) return 0;
        return bound.get();
    }

    // run()'s exit status (empty when it threw ToolError); asks it to stop if it has not
    // ended within the patience.
    std::optional<int> finish() {
        if (outcome_.wait_for(kPatience) != std::future_status::ready) {
            ADD_FAILURE() << "the receiver did not end by itself";
            stop_ = true;
        }
        return outcome_.get();
    }
    void requestStop() { stop_ = true; }

    // Waits until the receiver has been ready for `count` clients in all.
    bool waitUntilReadyFor(int count) { return readyCount_.waitFor(count, kPatience); }

    // The status lines, which a test may watch while the receiver runs.
    WatchedText status;
    std::string errorText;

private:
    // Every run's sink is the test's one sink list, one run at a time.
    class ForwardingSink : public RecordSink {
    public:
        ForwardingSink(RecordSink& target, std::mutex& lock) : target_(target), lock_(lock) {}
        void connectionStarted(int number) override {
            std::lock_guard<std::mutex> guard(lock_);
            target_.connectionStarted(number);
        }
        void bytesReceived(const unsigned char* bytes, int32_t count) override {
            std::lock_guard<std::mutex> guard(lock_);
            target_.bytesReceived(bytes, count);
        }
        void record(const SimData& record, const tools::MessageBytes& message) override {
            std::lock_guard<std::mutex> guard(lock_);
            target_.record(record, message);
        }
        void connectionEnded(const ConnectionSummary& summary) override {
            std::lock_guard<std::mutex> guard(lock_);
            target_.connectionEnded(summary);
        }

    private:
        RecordSink& target_;
        std::mutex& lock_;
    };

    std::ostringstream unusedOut_;
    SharedOutput output_{unusedOut_, status};
    std::mutex sinksLock_;
    std::atomic<bool> stop_{false};
    EventCount readyCount_;
    std::promise<int> portPromise_;
    std::unique_ptr<NetworkReceiver> receiver_;
    std::future<std::optional<int>> outcome_;
};

// Receives one connection with --record into `path`.
class RecordingReceiver {
public:
    explicit RecordingReceiver(const std::string& path, bool once = true) {
        sinks.add(std::make_unique<RecordingSink>(path, status));
        receiver = std::make_unique<LoopbackReceiver>(sinks, once);
    }
    std::ostringstream status;
    SinkList sinks;
    std::unique_ptr<LoopbackReceiver> receiver;
};

// A message of any content: sendData sends as many bytes as the type announces.
class RawMessage : public SimData {
public:
    RawMessage(int32_t announcedType, Bytes content)
        : SimData(announcedType), content_(std::move(content)) {
        content_.resize(static_cast<std::size_t>(wire::messageLength(announcedType)));
    }
    unsigned char* serialize() override { return content_.data(); }

private:
    Bytes content_;
};

class SimulationSender {
public:
    explicit SimulationSender(int port) : protocol_(65535) {
        connected = protocol_.connectToServer(SOCK_STREAM, "127.0.0.1", port);
        EXPECT_TRUE(connected) << "connect to port " << port << ": " << protocol_.getLastError();
    }
    ~SimulationSender() { protocol_.closeConnection(); }

    void send(SimData& record) { EXPECT_GT(protocol_.sendData(&record), 0); }
    // The known stream, record by record as the block sends it.
    void sendKnownStream() {
        SimInitializationData simulation = knownSimulation();
        ObjectInitializationData base = knownObject(0, 255, "base");
        ObjectInitializationData arm = knownObject(1, 0, "arm");
        send(simulation);
        send(base);
        send(arm);
        for (int32_t time : {0, 100}) {
            for (uint8_t index : {0, 1}) {
                CoordinateData coordinate = knownCoordinate(time, index, 1.5f + time / 100.0f);
                send(coordinate);
            }
        }
    }
    void close() { protocol_.closeConnection(); }
    SOCKET socket() const { return protocol_.getConnectedSocket(); }

    // True once the receiver has closed the connection (an orderly close or a reset);
    // false when it is still open after `patience`.
    bool waitUntilClosedByReceiver(std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!protocol_.waitForData(50)) continue;
            try {
                while (protocol_.receiveData() != nullptr) {
                }
            } catch (NetworkException* error) {
                delete error;
                return true;
            }
            if (protocol_.peerClosed()) return true;
        }
        return false;
    }

    bool connected = false;

private:
    SimProtocol protocol_;
};

}  // namespace wenlox::test

#endif
