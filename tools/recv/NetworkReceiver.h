// The server role of the receiver: keeps one listening socket for its life and serves
// every simulation that connects, side by side, each on a thread of its own.
//
// Up to `maxConnections` are served at once; past that the receiver stops accepting,
// so the next ones wait in the backlog, connected, until a slot frees. Every accepted
// connection is read to its end. Waiting, for a client as for data, blocks with a
// bounded wait, so an idle receiver uses no CPU; the stop request is looked at
// whenever a wait ends.
#ifndef WENLOX_TOOLS_RECV_NETWORKRECEIVER_H
#define WENLOX_TOOLS_RECV_NETWORKRECEIVER_H

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ConnectionReceiver.h"
#include "ConnectionSlots.h"
#include "SharedOutput.h"

class SimListener;

namespace wenlox::tools {

const int kDefaultMaxConnections = 16;
const int kDefaultFirstRecordTimeoutMs = 10000;

struct ListenSettings {
    uint32_t address = 0;  // network byte order
    std::string addressText = "127.0.0.1";
    int port = 0;  // 0: any free port
    bool once = false;
    int waitMs = 250;  // longest wait between two looks at the stop request
    int maxConnections = kDefaultMaxConnections;
    int firstRecordTimeoutMs = kDefaultFirstRecordTimeoutMs;
};

class NetworkReceiver {
public:
    NetworkReceiver(ListenSettings settings, SinkMaker makeSinks, SharedOutput& output);
    ~NetworkReceiver();

    std::function<bool()> stopRequested = [] { return false; };
    // Called before every wait, e.g. to flush the output so that it shows while idle.
    std::function<void()> beforeWait = [] {};
    // Called once the socket listens, with the bound port (also when 0 was asked for),
    // and again whenever the last run in progress has ended.
    std::function<void(int port)> listening = [](int) {};
    bool announce = true;  // status lines: listening, accepted, closed

    // Serves connections until stopped, or until the first run ends with `once`. Returns
    // the exit status: 2 when `once` and its run's stream broke, else 0. Throws ToolError
    // when the listening socket cannot be set up (a port in use, a foreign address), or
    // the first ToolError of a run's sinks, once every connection has ended.
    int run();

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptOne(SimListener& listener);
    void serve(std::unique_ptr<SimProtocol> protocol, std::string peer, Worker& worker);
    void finishRun(const ConnectionSummary& summary);
    void takeWhatWaits(SimListener& listener);
    void reportAcceptFailures(SimListener& listener);
    void reapFinishedWorkers();
    bool stopping() const;
    int acceptWaitMs() const;
    std::string endpointText() const;

    ListenSettings settings_;
    SinkMaker makeSinks_;
    SharedOutput& output_;
    ConnectionSlots slots_;
    ConnectionContext context_;
    std::list<Worker> workers_;
    std::atomic<int> nextNumber_{1};
    std::atomic<bool> selfStopped_{false};
    std::atomic<int> liveConnections_{0};
    std::mutex outcomeMutex_;
    std::optional<int> onceStatus_;
    std::exception_ptr failure_;  // the first ToolError of a connection's thread
};

}  // namespace wenlox::tools

#endif
