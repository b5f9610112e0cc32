// The network receiver on a free loopback port, run on its own thread, and a client that
// sends records or any bytes at all.
#ifndef WENLOX_TESTS_TOOLS_LOOPBACKRECEIVER_H
#define WENLOX_TESTS_TOOLS_LOOPBACKRECEIVER_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "KnownStream.h"
#include "net/SimProtocol.h"
#include "tools/recv/NetworkReceiver.h"
#include "tools/common/ToolError.h"

namespace wenlox::test {

using namespace wenlox::tools;


const auto kPatience = std::chrono::seconds(10);

class LoopbackReceiver {
public:
    LoopbackReceiver(RecordSink& sinks, bool once, int port = 0) {
        ListenSettings settings;
        settings.address = htonl(INADDR_LOOPBACK);
        settings.port = port;
        settings.once = once;
        settings.waitMs = 20;
        receiver = std::make_unique<NetworkReceiver>(settings, sinks, status);
        receiver->stopRequested = [this] { return stop.load(); };
        receiver->listening = [this](int boundPort) {
            if (readyCount++ == 0) portPromise.set_value(boundPort);
        };
        outcome = std::async(std::launch::async, [this]() -> std::optional<int> {
            try {
                return receiver->run();
            } catch (const ToolError& error) {
                errorText = error.what();
                return std::nullopt;
            }
        });
    }
    ~LoopbackReceiver() {
        stop = true;
        if (outcome.valid()) outcome.wait();
    }

    // The bound port, or 0 when the receiver did not bind in time.
    int port() {
        std::future<int> bound = portPromise.get_future();
        if (bound.wait_for(kPatience) != std::future_status::ready) return 0;
        return bound.get();
    }

    // run()'s exit status (empty when it threw ToolError); asks it to stop if it has not
    // ended within the patience.
    std::optional<int> finish() {
        if (outcome.wait_for(kPatience) != std::future_status::ready) {
            ADD_FAILURE() << "the receiver did not end by itself";
            stop = true;
        }
        return outcome.get();
    }
    void requestStop() { stop = true; }

    // Waits until the receiver has been ready for `count` clients in all.
    bool waitUntilReadyFor(int count) {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (readyCount < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::ostringstream status;
    std::string errorText;

private:
    std::atomic<bool> stop{false};
    std::atomic<int> readyCount{0};
    std::promise<int> portPromise;
    std::unique_ptr<NetworkReceiver> receiver;
    std::future<std::optional<int>> outcome;
};

// A message of any content: sendData sends as many bytes as the type announces.
class RawMessage : public SimData {
public:
    RawMessage(int32_t announcedType, Bytes content)
        : SimData(announcedType), content(std::move(content)) {
        this->content.resize(static_cast<std::size_t>(wire::messageLength(announcedType)));
    }
    unsigned char* serialize() override { return content.data(); }

private:
    Bytes content;
};

class SimulationSender {
public:
    explicit SimulationSender(int port) : protocol(65535) {
        connected = protocol.connectToServer(SOCK_STREAM, "127.0.0.1", port);
        EXPECT_TRUE(connected) << "connect to port " << port << ": " << protocol.getLastError();
    }
    ~SimulationSender() { protocol.closeConnection(); }

    void send(SimData& record) { EXPECT_GT(protocol.sendData(&record), 0); }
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
    void close() { protocol.closeConnection(); }

    bool connected = false;

private:
    SimProtocol protocol;
};

}  // namespace wenlox::test

#endif
