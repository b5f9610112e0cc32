// receiveData per record over a stream that already waits in the socket, so
// that only the transport's own work is timed: one recv per batch, framing,
// decoding and handing out each record.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/endtoend/Streams.h"
#include "bench/platform/LoopbackSocket.h"
#include "bench/platform/QuietStdout.h"
#include "net/SimProtocol.h"

namespace {

using wenlox::bench::LoopbackSocket;

// A server-role connection with one plain client that feeds it.
class PreloadedConnection {
public:
    PreloadedConnection() : receiver_(65535) {
        wenlox::bench::QuietStdout quiet;
        receiver_.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1);
        client_ = LoopbackSocket::connectTo(receiver_.localPort());
        // Every batch leaves at once; with Nagle's algorithm a batch would wait
        // for the acknowledgement of the previous one.
        client_.setNoDelay(true);
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (receiver_.listenForClient(SOCK_STREAM, htonl(INADDR_LOOPBACK), 0, 1)) return;
            receiver_.waitForData(10);
        }
        throw std::runtime_error("the server role accepted no client within 2 s");
    }

    // Puts `bytes` into the receiver's socket and waits until its kernel holds
    // them all, so that the timed receive never waits for the network.
    void preload(const std::vector<unsigned char>& bytes) {
        if (!client_.sendAll(bytes.data(), bytes.size()))
            throw std::runtime_error("preloading the stream failed");
        // On loopback the bytes are normally there when send returns.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (client_.unsentBytes() != 0 || !receiver_.waitForData(0)) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the preloaded stream did not arrive within 2 s");
            std::this_thread::yield();
        }
    }

    SimProtocol& receiver() { return receiver_; }

private:
    SimProtocol receiver_;
    LoopbackSocket client_;
};

// A preloaded batch comes out in a few calls that return no record (a read
// that ends inside a message); far more means the stream was lost.
const int kMissLimit = 100000;

// Argument: records that arrive together, and so are taken in by one read.
void BM_ReceiveData(benchmark::State& state) {
    const int perRead = static_cast<int>(state.range(0));
    std::vector<unsigned char> batch = wenlox::bench::coordinateStream(perRead);
    PreloadedConnection connection;
    SimProtocol& receiver = connection.receiver();
    int64_t handedOut = 0;
    for (auto _ : state) {
        state.PauseTiming();
        connection.preload(batch);
        state.ResumeTiming();
        int misses = 0;
        for (int got = 0; got < perRead;) {
            SimData* record = receiver.receiveData();
            benchmark::DoNotOptimize(record);
            if (record != nullptr) {
                ++got;
            } else if (++misses > kMissLimit) {
                state.SkipWithError("the preloaded records did not come out");
                return;
            }
        }
        handedOut += perRead;
    }
    if (receiver.recordsReceived() != handedOut) state.SkipWithError("records were lost");
    state.SetItemsProcessed(handedOut);
    state.SetBytesProcessed(handedOut * wenlox::bench::kCoordinateLength);
}

// The floor under it: the same preloaded batches taken in by plain recv()
// calls, with the same pauses around each preload.
void BM_RecvFloor(benchmark::State& state) {
    const int perRead = static_cast<int>(state.range(0));
    std::vector<unsigned char> batch = wenlox::bench::coordinateStream(perRead);
    LoopbackSocket listener = LoopbackSocket::listenOnAnyPort();
    LoopbackSocket client = LoopbackSocket::connectTo(listener.localPort());
    client.setNoDelay(true);
    LoopbackSocket server = listener.acceptClient(2000);
    server.setReceiveTimeout(2000);
    std::vector<unsigned char> buffer(65535);
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!client.sendAll(batch.data(), batch.size()) || !server.waitReadable(2000)) {
            state.SkipWithError("preloading the stream failed");
            return;
        }
        while (client.unsentBytes() != 0) std::this_thread::yield();
        state.ResumeTiming();
        for (size_t got = 0; got < batch.size();) {
            long count = server.receiveSome(buffer.data(), buffer.size());
            if (count <= 0) {
                state.SkipWithError("the preloaded bytes did not come out");
                return;
            }
            got += static_cast<size_t>(count);
        }
        bytes += static_cast<int64_t>(batch.size());
    }
    state.SetItemsProcessed(bytes / wenlox::bench::kCoordinateLength);
    state.SetBytesProcessed(bytes);
}

}  // namespace

// Preloading costs far more than the timed part; fixed counts keep small
// batches from running for minutes.
BENCHMARK(BM_ReceiveData)->Arg(1)->Iterations(20000);
BENCHMARK(BM_ReceiveData)->Arg(16)->Iterations(20000);
BENCHMARK(BM_ReceiveData)->Arg(1638)->Iterations(2000);
BENCHMARK(BM_RecvFloor)->Arg(1)->Iterations(20000);
BENCHMARK(BM_RecvFloor)->Arg(16)->Iterations(20000);
BENCHMARK(BM_RecvFloor)->Arg(1638)->Iterations(2000);
