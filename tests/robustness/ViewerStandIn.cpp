#include "ViewerStandIn.h"

#include <string.h>

#include "net/platform/SocketWait.h"

namespace {

// Longest wait for the block to connect or to send more: far beyond any
// healthy run's pause, short enough to end a broken test.
const int kWaitLimitMs = 30000;

}  // namespace

ViewerStandIn::ViewerStandIn(Behaviour behaviour, RecordCheck check)
    : behaviour(behaviour), check(std::move(check)) {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    listener = winsock::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof address;
    if (listener != INVALID_SOCKET &&
        winsock::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        winsock::listen(listener, 1) == 0 &&
        winsock::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        listeningPort = ntohs(address.sin_port);
    }
    worker = std::thread([this] { serve(); });
}

ViewerStandIn::~ViewerStandIn() {
    stopping = true;
    worker.join();
    if (connection != INVALID_SOCKET) closesocket(connection);
    if (listener != INVALID_SOCKET) closesocket(listener);
    WSACleanup();
}

bool ViewerStandIn::waitUntilDone(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [this] { return done; });
}

std::string ViewerStandIn::problem() const {
    std::lock_guard<std::mutex> lock(mutex);
    return problemText;
}

void ViewerStandIn::finish(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    problemText = text;
    done = true;
    changed.notify_all();
}

void ViewerStandIn::serve() {
    if (listeningPort == 0) return finish("could not listen on loopback");
    if (!acceptClient()) return finish("no client within the time limit");
    readStream();
}

// Waits in short slices, so that a stand-in whose client never comes ends with its test.
bool ViewerStandIn::acceptClient() {
    const int sliceMs = 20;
    for (int waited = 0; waited < kWaitLimitMs && !stopping; waited += sliceMs) {
        const int ready = winsock::waitUntilReady(listener, winsock::kReadable, sliceMs);
        if (ready < 0) return false;
        if (ready == 0) continue;
        connection = winsock::accept(listener, 0, 0);
        return connection != INVALID_SOCKET;
    }
    return false;
}

void ViewerStandIn::readStream() {
    std::vector<char> chunk(65536);
    for (;;) {
        if (winsock::waitUntilReady(connection, winsock::kReadable, kWaitLimitMs) != 1)
            return finish("the block sent nothing more and did not close");
        const int count =
            winsock::recv(connection, chunk.data(), static_cast<int>(chunk.size()), 0);
        if (count == 0) break;
        if (count < 0) return finish("receive failed with " + std::to_string(WSAGetLastError()));
        byteCount += count;
        pending.insert(pending.end(), chunk.begin(), chunk.begin() + count);
        if (!takeMessages())
            return finish("bytes that are no record at offset " +
                          std::to_string(byteCount - pending.size()));
        // A viewer that went away or reset reads no more; what it held is gone with it.
        if (faultApplied && behaviour.fault != Fault::stalls) return finish(std::string());
    }
    if (!pending.empty()) return finish(std::to_string(pending.size()) + " bytes of a cut message");
    finish(std::string());
}

// Hands out the whole messages held; applies the fault when its record comes.
bool ViewerStandIn::takeMessages() {
    size_t offset = 0;
    for (;;) {
        if (faultApplied && behaviour.fault != Fault::stalls) break;
        if (offset == pending.size()) break;
        const int length = wire::messageLength(pending[offset]);
        if (length == 0) return false;
        if (pending.size() - offset < static_cast<size_t>(length)) break;
        RecordStorage storage;
        const SimData* record = SimData::deserialize(&pending[offset], &storage);
        check(*record);
        offset += static_cast<size_t>(length);
        if (++recordCount == behaviour.afterRecords && behaviour.fault != Fault::none) applyFault();
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

void ViewerStandIn::applyFault() {
    faultApplied = true;
    switch (behaviour.fault) {
    case Fault::goesAway:
        closesocket(connection);
        connection = INVALID_SOCKET;
        break;
    case Fault::resets: {
        linger abortive;
        abortive.l_onoff = 1;
        abortive.l_linger = 0;
        winsock::setsockopt(connection, SOL_SOCKET, SO_LINGER,
                            reinterpret_cast<const char*>(&abortive), sizeof abortive);
        closesocket(connection);
        connection = INVALID_SOCKET;
        break;
    }
    case Fault::stalls:
        std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.stallMs));
        break;
    case Fault::none:
        break;
    }
}
