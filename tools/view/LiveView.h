// The live 3-D view: a small web server that serves the page, its assets and
// a WebSocket feed of the records that reach it. It runs on a thread of its
// own, so whatever a browser does (reading slowly, not at all, or going away)
// never slows the caller that hands it records.
#ifndef WENLOX_TOOLS_VIEW_LIVEVIEW_H
#define WENLOX_TOOLS_VIEW_LIVEVIEW_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class SimData;

namespace wenlox::tools::view {

constexpr uint16_t kDefaultViewPort = 8760;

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
    int sendBufferBytes = 0;         // socket send buffer per browser; 0: the system's
};

struct ViewStats {
    std::size_t browsers = 0;
    uint64_t framesSent = 0;              // frames made from the stream
    std::vector<uint64_t> droppedFrames;  // per connected browser
    uint64_t droppedSamples = 0;          // lost before framing (server thread behind)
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
    std::string url() const;

    // The receive side. `record` copies what it needs: the record is only
    // read during the call.
    void connectionStarted(int connection);
    void record(const SimData& record);
    void connectionEnded();

    // Asks the server thread; waits at most about a second.
    ViewStats stats() const;

private:
    class Server;
    std::unique_ptr<Server> server_;
};

// "[ADDR:]PORT" as given to --view; throws ToolError naming the text.
struct ViewEndpoint {
    std::string address = "127.0.0.1";
    uint16_t port = kDefaultViewPort;
};
ViewEndpoint parseViewEndpoint(const std::string& text);

// The web folder installed beside the running executable (`argv0` is the
// fallback where the system cannot say which file that is).
std::filesystem::path defaultWebDir(const char* argv0);

bool isLoopbackAddress(const std::string& address);

}  // namespace wenlox::tools::view

#endif
