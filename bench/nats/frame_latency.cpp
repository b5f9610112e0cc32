// wenlox-frame-latency: the latency of a live run's frames through NATS beside the
// direct stream of the same run. It plays a block of 3 objects at 100 Hz into
// wenlox-recv (--format jsonl --publish ...), whose standard output it reads, and
// subscribes to the run's frames; for each step, the time from its send to the
// receiver's printed record (direct) and to the subscriber's frame (published).
//
//   wenlox-recv --port PORT --format jsonl --publish URL | wenlox-frame-latency PORT URL STEPS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/platform/LoopbackSocket.h"
#include "records/Records.h"
#include "tests/support/RecordBuilders.h"
#include "tools/common/ToolError.h"
#include "tools/publish/NatsLink.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kObjects = 3;
const int kStepMs = 10;

struct Arrivals {
    std::mutex mutex;
    std::vector<std::optional<Clock::time_point>> sent, direct, published;
    explicit Arrivals(int steps) : sent(steps), direct(steps), published(steps) {}
    void note(std::vector<std::optional<Clock::time_point>>& times, long step) {
        std::lock_guard<std::mutex> lock(mutex);
        if (step >= 0 && step < static_cast<long>(times.size()) && !times[step])
            times[step] = Clock::now();
    }
};

// The number after "time": in a JSON text, or -1.
long timeIn(const std::string& text) {
    std::size_t at = text.find("\"time\":");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + 7);
}

void sendRecord(wenlox::bench::LoopbackSocket& socket, SimData& record) {
    unsigned char* bytes = record.serialize();
    socket.sendAll(bytes, static_cast<std::size_t>(wire::messageLength(record.getType())));
}

void playBlock(int port, int steps, Arrivals& arrivals) {
    wenlox::bench::LoopbackSocket socket;
    for (int tries = 0; tries < 500 && !socket.valid(); ++tries) {
        socket = wenlox::bench::LoopbackSocket::connectTo(port);
        if (!socket.valid()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!socket.valid()) throw std::runtime_error("no receiver on port " + std::to_string(port));
    socket.setNoDelay(true);
    SimInitializationData simulation = wenlox::test::simulationRecord("latency", kObjects);
    sendRecord(socket, simulation);
    for (int i = 0; i < kObjects; ++i) {
        ObjectInitializationData object =
            wenlox::test::objectRecord(i, "object" + std::to_string(i));
        object.updateRate = 1000 / kStepMs;
        sendRecord(socket, object);
    }
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(100);
    for (int step = 0; step < steps; ++step) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(step * kStepMs));
        arrivals.note(arrivals.sent, step);
        for (int i = 0; i < kObjects; ++i) {
            CoordinateData coordinate =
                wenlox::test::coordinateRecord(step * kStepMs, i, {static_cast<float>(step)});
            sendRecord(socket, coordinate);
        }
    }
}

std::vector<double> latenciesMs(Arrivals& arrivals,
                                const std::vector<std::optional<Clock::time_point>>& times) {
    std::vector<double> latencies;
    for (std::size_t i = 0; i < times.size(); ++i)
        if (times[i] && arrivals.sent[i])
            latencies.push_back(
                std::chrono::duration<double, std::milli>(*times[i] - *arrivals.sent[i]).count());
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

double percentile(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(fraction * sorted.size()))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: wenlox-frame-latency PORT nats://HOST:PORT STEPS\n";
        return 1;
    }
    const int port = std::atoi(argv[1]);
    const int steps = std::atoi(argv[3]);
    try {
        wenlox::tools::publish::NatsSettings settings;
        settings.servers = wenlox::tools::publish::serverUrls("the servers", argv[2]);
        wenlox::tools::publish::NatsLink link(settings, false);
        auto frames = link.listen("wenlox.v1.*.*.frame");
        Arrivals arrivals(steps);
        std::thread direct([&] {
            std::string line;
            const std::string last = "\"objectIndex\":" + std::to_string(kObjects - 1) + ",";
            while (std::getline(std::cin, line))
                if (line.find("\"type\":3") != std::string::npos &&
                    line.find(last) != std::string::npos)
                    arrivals.note(arrivals.direct, timeIn(line) / kStepMs);
        });
        std::thread published([&] {
            wenlox::tools::publish::NatsMessage message;
            auto deadline = Clock::now() + std::chrono::seconds(steps / 100 + 30);
            while (Clock::now() < deadline) {
                if (!frames->next(message, 100)) continue;
                long step = timeIn(message.data) / kStepMs;
                arrivals.note(arrivals.published, step);
                if (step == steps - 1) break;
            }
        });
        playBlock(port, steps, arrivals);
        published.join();
        direct.join();
        std::vector<double> directMs = latenciesMs(arrivals, arrivals.direct);
        std::vector<double> publishedMs = latenciesMs(arrivals, arrivals.published);
        std::printf("direct %zu %.3f %.3f\npublished %zu %.3f %.3f\n", directMs.size(),
                    percentile(directMs, 0.5), percentile(directMs, 0.99), publishedMs.size(),
                    percentile(publishedMs, 0.5), percentile(publishedMs, 0.99));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "wenlox-frame-latency: " << error.what() << '\n';
        return 1;
    }
}
