// The client role: connecting to the viewer by address or by name.
#include <stdio.h>
#include <string.h>

#include "SimProtocol.h"

namespace {

bool containsLetter(const char* text) {
    for (; *text != '\0'; ++text) {
        if ((*text >= 'A' && *text <= 'Z') || (*text >= 'a' && *text <= 'z')) return true;
    }
    return false;
}

}  // namespace

// Text with a letter in it is a host name and goes to the resolver; digits and
// dots are parsed as an address without asking anyone. The address is used as
// resolved: no reverse lookup, so a host without a reverse entry is reached.
bool SimProtocol::connectToServer(int8_t socketType, const char* host, int32_t port) {
    startWinsock();
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (!containsLetter(host)) hints.ai_flags = AI_NUMERICHOST;
    addrinfo* addresses = 0;
    int lookupResult = winsock::getaddrinfo(host, 0, &hints, &addresses);
    if (lookupResult != 0 || addresses == 0) {
        lastError = lookupResult != 0 ? lookupResult : WSAHOST_NOT_FOUND;
        return false;
    }
    bool connected = connectToAny(socketType, addresses, port);
    winsock::freeaddrinfo(addresses);
    return connected;
}

// Tries the addresses in the resolver's order; the line is printed once, with
// the code of the last attempt, when none accepts.
bool SimProtocol::connectToAny(int8_t socketType, const addrinfo* addresses, int32_t port) {
    for (const addrinfo* entry = addresses; entry != 0; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET) continue;
        SOCKET candidate = winsock::socket(AF_INET, socketType, 0);
        if (candidate == INVALID_SOCKET) {
            lastError = WSAGetLastError();
            return false;
        }
        sockaddr_in server;
        memcpy(&server, entry->ai_addr, sizeof server);
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<u_short>(port & 0xFFFF));
        lastError =
            winsock::connect(candidate, reinterpret_cast<const sockaddr*>(&server), sizeof server);
        if (lastError == 0) {
            adoptConnectedSocket(candidate);
            return true;
        }
        lastError = WSAGetLastError();
        closesocket(candidate);
    }
    printf("error in connect in connect to server (%i)\n", static_cast<int>(lastError));
    return false;
}
