// The long-lived listening socket of a receiving tool.
#include "SimListener.h"

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <thread>

namespace {

// Long enough that a receiver out of descriptors stays idle, short enough that a
// freed descriptor is used at once.
const int kPauseAfterFailureMs = 50;

}  // namespace

void SimPeer::format(char* text, size_t size) const {
    snprintf(text, size, "%u.%u.%u.%u:%d", static_cast<unsigned>((address >> 24) & 0xFF),
             static_cast<unsigned>((address >> 16) & 0xFF),
             static_cast<unsigned>((address >> 8) & 0xFF), static_cast<unsigned>(address & 0xFF),
             static_cast<int>(port));
}

SimListener::SimListener()
    : lastError(0),
      listenSocket(INVALID_SOCKET),
      winsockStarted(false),
      pauseBeforeNextWait(false) {
    failures.count = 0;
    failures.lastCode = 0;
}

SimListener::~SimListener() {
    close();
    if (winsockStarted) WSACleanup();
}

bool SimListener::open(uint32_t address, int32_t port, int32_t backlog) {
    close();
    if (!winsockStarted) {
        WSADATA description;
        winsockStarted = WSAStartup(MAKEWORD(1, 1), &description) == 0;
    }
    listenSocket = winsock::socket(AF_INET, SOCK_STREAM, 0);
    if (listenSocket == INVALID_SOCKET) return fail();
    // Accepted sockets inherit this, as they do from listenForClient's socket.
    u_long nonBlocking = 1;
    if (ioctlsocket(listenSocket, FIONBIO, &nonBlocking) != 0) return fail();

    sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(port & 0xFFFF));
    local.sin_addr.s_addr = address;
    if (winsock::bind(listenSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        winsock::listen(listenSocket, backlog) != 0) {
        return fail();
    }
    lastError = 0;
    return true;
}

bool SimListener::fail() {
    lastError = WSAGetLastError();
    if (listenSocket != INVALID_SOCKET) {
        closesocket(listenSocket);
        listenSocket = INVALID_SOCKET;
    }
    return false;
}

int32_t SimListener::port() const {
    if (listenSocket == INVALID_SOCKET) return 0;
    sockaddr_in local;
    int length = sizeof local;
    if (winsock::getsockname(listenSocket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

bool SimListener::waitForConnection(int timeoutMs) {
    if (listenSocket == INVALID_SOCKET) return false;
    if (pauseBeforeNextWait) {
        pauseBeforeNextWait = false;
        int pause = timeoutMs < kPauseAfterFailureMs ? timeoutMs : kPauseAfterFailureMs;
        if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        timeoutMs -= pause;
    }
    return winsock::waitUntilReady(listenSocket, winsock::kReadable, timeoutMs) == 1;
}

int32_t SimListener::acceptInto(SimProtocol& connection, SimPeer* peer) {
    sockaddr_in remote;
    memset(&remote, 0, sizeof remote);
    int length = sizeof remote;
    SOCKET accepted = winsock::accept(listenSocket, reinterpret_cast<sockaddr*>(&remote), &length);
    if (accepted == INVALID_SOCKET) {
        lastError = WSAGetLastError();
        noteAcceptFailure(lastError);
        return lastError;
    }
    lastError = 0;
    if (peer != 0) {
        peer->address = ntohl(remote.sin_addr.s_addr);
        peer->port = ntohs(remote.sin_port);
    }
    connection.adoptSocket(accepted);
    return 0;
}

void SimListener::noteAcceptFailure(int32_t code) {
    switch (code) {
    case WSAEWOULDBLOCK:
    case WSAECONNABORTED:
    case WSAECONNRESET:
    case WSAENOTCONN:
        return;  // nothing waiting, or nothing left of it: the next one may be fine
    default:
        ++failures.count;
        failures.lastCode = code;
        pauseBeforeNextWait = true;
    }
}

AcceptFailures SimListener::takeAcceptFailures() {
    AcceptFailures taken = failures;
    failures.count = 0;
    failures.lastCode = 0;
    return taken;
}

void SimListener::close() {
    if (listenSocket == INVALID_SOCKET) return;
    closesocket(listenSocket);
    listenSocket = INVALID_SOCKET;
}
