// The server role of the receiver: accepts one simulation after another and hands what
// each one sends to the sinks.
//
// Every connection gets its own SimProtocol, as a viewer starts afresh for every run.
// Waiting, for a client as for data, blocks in waitForData, so an idle receiver uses no
// CPU; the stop request is looked at whenever a wait ends.
#ifndef WENLOX_TOOLS_RECV_NETWORKRECEIVER_H
#define WENLOX_TOOLS_RECV_NETWORKRECEIVER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "tools/common/ConnectionSummary.h"
#include "tools/common/RecordSink.h"

class SimProtocol;

namespace wenlox::tools {

struct ListenSettings {
    uint32_t address = 0;  // network byte order
    std::string addressText = "127.0.0.1";
    int port = 0;  // 0: any free port, which is then kept for every later connection
    bool once = false;
    int waitMs = 250;  // longest wait between two looks at the stop request
};

class NetworkReceiver {
public:
    NetworkReceiver(ListenSettings settings, RecordSink& sinks, std::ostream& status);

    std::function<bool()> stopRequested = [] { return false; };
    // Called before every wait, e.g. to flush the output so that it shows while idle.
    std::function<void()> beforeWait = [] {};
    // Called whenever the receiver is ready for the next client, with the bound port (also
    // when 0 was asked for). Between two clients there is a moment with no listening
    // socket, while a connection is served and its summary printed.
    std::function<void(int port)> listening = [](int) {};
    bool announce = true;  // status lines: listening, accepted

    // Serves connections until stopped, or until the first one ends with `once`. Returns
    // the exit status: 2 when `once` and the stream broke, else 0. Throws ToolError when
    // the first set-up of the listening socket fails (a port in use, a foreign address).
    int run();

private:
    // The transport's destructor closes no socket: whoever drops a connection object
    // closes it first.
    struct CloseAndDelete {
        void operator()(SimProtocol* protocol) const;
    };
    using Connection = std::unique_ptr<SimProtocol, CloseAndDelete>;

    Connection acceptClient(int connectionNumber);
    ConnectionSummary serve(SimProtocol& protocol, int connectionNumber);
    bool pauseUnlessStopped(int milliseconds);
    std::string endpointText() const;

    ListenSettings settings_;
    RecordSink& sinks_;
    std::ostream& status_;
    bool bound_ = false;
};

}  // namespace wenlox::tools

#endif
