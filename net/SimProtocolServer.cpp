// The server role: a non-blocking listening socket, polled for one client.
#include <stdio.h>
#include <string.h>

#include "SimProtocol.h"

bool SimProtocol::listenForClient(int8_t socketType, uint32_t address, int32_t port,
                                  int32_t backlog) {
    if (firstUse && !setUpListening(socketType, address, port)) return false;

    lastError = winsock::listen(listenSocket, backlog);
    if (lastError != 0) {
        lastError = WSAGetLastError();
        return false;
    }
    printf("listen done \n");

    SOCKET client = winsock::accept(listenSocket, 0, 0);
    if (client == INVALID_SOCKET) {
        lastError = WSAGetLastError();
        printf("error in accept client (%i)\n", static_cast<int>(lastError));
        return false;
    }
    closesocket(listenSocket);
    listenSocket = INVALID_SOCKET;
    adoptConnectedSocket(client);
    printf("connection ok \n");
    return true;
}

void SimProtocol::adoptSocket(SOCKET connected) {
    // Each connection holds its own start-up, so it may outlive the listener.
    if (!winsockStarted) startWinsock();
    firstUse = false;
    u_long nonBlocking = 1;
    ioctlsocket(connected, FIONBIO, &nonBlocking);
    lastError = 0;
    adoptConnectedSocket(connected);
}

bool SimProtocol::setUpListening(int8_t socketType, uint32_t address, int32_t port) {
    firstUse = false;
    startWinsock();
    listenSocket = winsock::socket(AF_INET, socketType, 0);
    if (listenSocket == INVALID_SOCKET) {
        lastError = WSAGetLastError();
        return false;
    }
    u_long nonBlocking = 1;
    ioctlsocket(listenSocket, FIONBIO, &nonBlocking);

    sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(port & 0xFFFF));
    local.sin_addr.s_addr = address;
    lastError =
        winsock::bind(listenSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    if (lastError != 0) {
        lastError = WSAGetLastError();
        printf("error in bind socket in listningsocket (%i)\n", static_cast<int>(lastError));
        // The next call starts over with a new socket; this one is released.
        closesocket(listenSocket);
        listenSocket = INVALID_SOCKET;
        firstUse = true;
        return false;
    }
    printf("Bind done \n");
    return true;
}
