// Runs models of wenlox blocks through the engine, with the command window
// captured and a receiving connection on loopback.
#pragma once

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/engine/CommandWindow.h"
#include "host/engine/Engine.h"
#include "host/engine/EngineTesting.h"
#include "host/engine/Model.h"
#include "net/SimProtocol.h"
#include "records/Records.h"
#include "tests/support/WenloxModule.h"
#include "tools/sim/WenloxBlock.h"

namespace block_test {

using namespace wenlox::host;
using namespace wenlox::tools::sim;
using Bytes = std::vector<unsigned char>;

using wenlox::test::wenloxModule;

struct Outcome {
    RunResult result;
    std::string window;  // what the blocks printed in the command window
};

inline Outcome runCaptured(const Model& model, const RunOptions& options = {},
                           const std::vector<BlockConditions>& conditions = {}) {
    Outcome outcome;
    CommandWindowCapture capture;
    outcome.result = runModelUnder(wenloxModule(), model, conditions, options);
    outcome.window = capture.text();
    return outcome;
}

inline void setParameter(Block& block, const std::string& name, ArrayValue value) {
    wenloxParameter(block, name) = Parameter::of(std::move(value));
}

inline std::vector<Source> constantInputs(const std::vector<double>& values) {
    std::vector<Source> inputs;
    for (double value : values) inputs.push_back(Source::constant(value));
    return inputs;
}

inline Block blockAt(const std::string& objectName, int port) {
    Block block = defaultWenloxBlock(objectName);
    setParameter(block, "Port", ArrayValue::number(port));
    return block;
}

// The server end of the stream: bound to a port that the kernel picks, it
// accepts the block's connection and keeps every byte, until the block closes.
class Receiver {
public:
    Receiver() : protocol_(65535) {
        protocol_.observeRawBytes(&Receiver::collect, this);
        protocol_.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1);
        listeningPort_ = protocol_.localPort();
        worker_ = std::thread([this] { serve(); });
    }

    ~Receiver() {
        stopping_ = true;
        worker_.join();
        protocol_.closeConnection();
    }

    int port() const { return listeningPort_; }

    // Every byte, once the block has closed the connection (or the time is up).
    Bytes bytesAfterClose(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [this] { return finished_; }))
            ADD_FAILURE() << "the block did not close the connection in time";
        return received_;
    }

    // Waits until at least `count` bytes have arrived.
    bool waitForBytes(size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout,
                                 [&] { return received_.size() >= count || finished_; });
    }

private:
    static void collect(void* context, const unsigned char* bytes, int32_t count) {
        Receiver* self = static_cast<Receiver*>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->received_.insert(self->received_.end(), bytes, bytes + count);
        self->changed_.notify_all();
    }

    void serve() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool accepted = false;
        try {
            while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
                if (!protocol_.waitForData(20)) continue;
                if (!accepted) {
                    accepted = protocol_.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK),
                                                         listeningPort_, 1);
                    continue;
                }
                while (protocol_.receiveData() != nullptr) {
                }
                if (protocol_.peerClosed()) break;
            }
        } catch (NetworkException* exception) {
            ADD_FAILURE() << exception->getMessage();
            delete exception;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

    SimProtocol protocol_;
    int listeningPort_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    Bytes received_;
    bool finished_ = false;
    std::thread worker_;
};

// A port on loopback where nothing listens: bound by the kernel, then let go.
inline int closedPort() {
    SimProtocol probe(64);
    probe.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1);
    int port = probe.localPort();
    probe.closeConnection();
    return port;
}

inline size_t messageLength(unsigned char type) {
    switch (type) {
    case kSimInitializationType:
        return 60;
    case kObjectInitializationType:
        return 156;
    case kCoordinateType:
        return 40;
    default:
        return 0;
    }
}

// Cuts a stream at its record boundaries; a byte that is no record type ends it.
inline std::vector<Bytes> messagesOf(const Bytes& stream) {
    std::vector<Bytes> messages;
    size_t offset = 0;
    while (offset < stream.size()) {
        size_t length = messageLength(stream[offset]);
        if (length == 0 || offset + length > stream.size()) {
            ADD_FAILURE() << "no whole record at offset " << offset;
            break;
        }
        messages.emplace_back(stream.begin() + offset, stream.begin() + offset + length);
        offset += length;
    }
    return messages;
}

template <typename Record>
Bytes encoded(Record record) {
    unsigned char* bytes = record.serialize();
    return Bytes(bytes, bytes + messageLength(static_cast<unsigned char>(record.type)));
}

template <typename Record>
Record decoded(const Bytes& message) {
    Record record;
    record.decodeFrom(message.data());
    return record;
}

inline uint32_t bitsOf(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct Streamed {
    Outcome outcome;
    std::vector<Bytes> messages;
};

// Runs the model with every block pointed at a fresh receiver.
inline Streamed stream(Model model, const RunOptions& options = {},
                       const std::vector<BlockConditions>& conditions = {}) {
    Receiver receiver;
    for (Block& block : model.blocks)
        setParameter(block, "Port", ArrayValue::number(receiver.port()));
    Streamed streamed;
    streamed.outcome = runCaptured(model, options, conditions);
    streamed.messages = messagesOf(receiver.bytesAfterClose());
    return streamed;
}

const double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace block_test
