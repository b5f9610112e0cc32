// The live 3-D view: a site on the web server (tools/web) that serves the page,
// its assets and a WebSocket feed of the records that reach it. The server runs
// on a thread of its own, so whatever a browser does (reading slowly, not at
// all, or going away) never slows the caller that hands it records.
#ifndef WENLOX_TOOLS_VIEW_LIVEVIEW_H
#define WENLOX_TOOLS_VIEW_LIVEVIEW_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/outlets/RecordHandOver.h"
#include "tools/outlets/RecordInbox.h"
#include "tools/web/Admission.h"
#include "tools/web/WebServer.h"

class SimData;

namespace wenlox::tools::view {

struct ViewControl;

constexpr uint16_t kDefaultViewPort = 8760;
constexpr std::size_t kDefaultViewConnections = web::kDefaultConnections;

struct ViewOptions {
    std::string address = "127.0.0.1";
    uint16_t port = kDefaultViewPort;  // 0: any free port (see LiveView::port)
    std::filesystem::path webDir;      // the built page; see defaultWebDir
    std::filesystem::path meshDir;     // empty: every object is drawn as a box
    bool replay = false;               // the feed says "replay" instead of "live"
    // The history a late browser gets first: this much simulated time back
    // from the newest frame, and at most this many bytes of it.
    int32_t historyMs = 600000;
    std::size_t historyBytes = 256u << 20;
    std::size_t clientFrames = 512;  // frames queued per browser before it loses some
    // All queued per browser before it is let go: the history, and room beyond it.
    std::size_t clientBytes = historyBytes + (32u << 20);
    int sendBufferBytes = 0;  // socket send buffer per browser; 0: the system's
    // HTTP and WebSocket connections served at once; fewer where the process's
    // descriptor limit would not leave enough for the rest of the tool.
    std::size_t maxConnections = kDefaultViewConnections;
    // Beyond loopback: the access token, and TLS (the command line's by default).
    web::WebAccessOptions access = web::commandLineAccess();
    // Told, from the server's thread, what the view cannot do (accept failures).
    std::function<void(const std::string& line)> report;
    // The inbox it reads, as this reader, when it shares one with the feed (LiveRecords.h);
    // null: an inbox of its own.
    std::shared_ptr<RecordInbox> inbox;
    RecordInbox::Reader inboxReader = 0;
};

struct ViewStats {
    std::size_t browsers = 0;
    uint64_t framesSent = 0;              // frames made from the stream
    std::vector<uint64_t> droppedFrames;  // per connected browser
    uint64_t browsersLetGo = 0;           // closed for staying over their byte budget
    std::size_t openSessions = 0;         // HTTP and WebSocket connections now
    std::size_t sessionSlots = 0;         // how many there may be at once
    uint64_t connectionsRefused = 0;      // closed at once: every slot busy and none idle
    uint64_t droppedSamples = 0;          // lost before framing (server thread behind)
    uint64_t droppedRecords = 0;          // simulation and object records lost the same way
};

class LiveView {
public:
    // Binds and starts serving. Throws ToolError for an address or port that
    // cannot be served on, or a mesh folder that does not exist.
    explicit LiveView(const ViewOptions& options);
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    uint16_t port() const;
    // With "?token=..." where a token made at start is asked for.
    std::string url() const;
    // What protects a view bound beyond loopback; empty on loopback.
    std::string accessNotice() const;

    // The receive side, from any number of threads, each connection by its
    // number. `record` copies what it needs: the record is only read during the
    // call. Every connection's run reaches the pages, side by side; 0 stands
    // for the connection that started last (a caller of one run at a time).
    void connectionStarted(int connection);
    void record(const SimData& record, int connection = 0);
    void connectionEnded(int connection = 0);

    // A replay's state, for the pages (see ViewControl.h).
    void sourceState(const SourceState& state);
    // What to do with a page's valid control message; called on the server's
    // thread. Without one, a replay's view ignores such messages and a live
    // one tells the page, once, that it cannot be controlled.
    void setControlHandler(std::function<void(const ViewControl&)> handler);

    // Asks the server thread; waits at most about a second.
    ViewStats stats() const;

private:
    class Server;

    std::unique_ptr<Server> server_;
    RecordHandOver handOver_;
};

// The web folder installed beside the running executable (`argv0` is the
// fallback where the system cannot say which file that is).
std::filesystem::path defaultWebDir(const char* argv0);

using web::isLoopbackAddress;

}  // namespace wenlox::tools::view

#endif
