// Construction, destruction, options and the queries of the connection.
#include "SimProtocol.h"

#include <stdlib.h>

SimProtocol::SimProtocol(int32_t size)
    : lastError(0),
      firstUse(true),
      readPosition(0),
      writePosition(0),
      bytesHeld(0),
      listenSocket(INVALID_SOCKET),
      connectedSocket(INVALID_SOCKET),
      buffer(0),
      bufferSize(size),
      noDelay(true),
      peerHasClosed(false),
      totalBytesReceived(0),
      totalRecordsReceived(0),
      rawObserver(0),
      rawObserverContext(0),
      recordSlots(0),
      recordSlotCount(0),
      recordsSinceRefill(0),
      winsockStarted(false) {
    if (size >= 0) buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
    if (buffer == 0 && size != 0) {
        throw new NetworkException("Could not allocate memory for buffer in SimProtocol.");
    }
    writePosition = buffer;
}

SimProtocol::~SimProtocol() {
    // Windows Sockets counts start-ups per process: the clean-up of an object
    // that never started them would end them for everyone else.
    if (winsockStarted) WSACleanup();
    free(buffer);
    delete[] recordSlots;
}

int32_t SimProtocol::startWinsock() {
    WSADATA description;
    int32_t result = WSAStartup(MAKEWORD(1, 1), &description);
    if (result == 0) winsockStarted = true;
    return result;
}

void SimProtocol::setNoDelay(bool enabled) {
    noDelay = enabled;
    applyNoDelay();
}

// Records are small and go one per send; without this a record can wait behind
// the previous one for the peer's delayed acknowledgement.
void SimProtocol::applyNoDelay() {
    if (connectedSocket == INVALID_SOCKET) return;
    int value = noDelay ? 1 : 0;
    winsock::setsockopt(connectedSocket, IPPROTO_TCP, TCP_NODELAY,
                        reinterpret_cast<const char*>(&value), sizeof value);
}

void SimProtocol::adoptConnectedSocket(SOCKET socket) {
    // The connection that a new one replaces would otherwise stay open unseen.
    if (connectedSocket != INVALID_SOCKET && connectedSocket != socket) {
        closesocket(connectedSocket);
    }
    connectedSocket = socket;
    applyNoDelay();
}

void SimProtocol::closeConnection() {
    if (connectedSocket != INVALID_SOCKET) {
        closesocket(connectedSocket);
        connectedSocket = INVALID_SOCKET;
    }
    if (listenSocket != INVALID_SOCKET) {
        closesocket(listenSocket);
        listenSocket = INVALID_SOCKET;
    }
}

int32_t SimProtocol::localPort() const {
    SOCKET socket = listenSocket != INVALID_SOCKET ? listenSocket : connectedSocket;
    if (socket == INVALID_SOCKET) return 0;
    sockaddr_in local;
    int length = sizeof local;
    if (winsock::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

bool SimProtocol::waitForData(int timeoutMs) {
    if (readPosition != 0 && !desynchronised()) return true;
    SOCKET socket = connectedSocket != INVALID_SOCKET ? connectedSocket : listenSocket;
    if (socket == INVALID_SOCKET) return false;
    return winsock::waitUntilReady(socket, winsock::kReadable, timeoutMs) == 1;
}

void SimProtocol::observeRawBytes(RawBytesObserver observer, void* context) {
    rawObserver = observer;
    rawObserverContext = context;
}
