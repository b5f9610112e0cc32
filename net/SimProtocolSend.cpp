// Sending one record as one whole message.
#include <stdio.h>

#include "SimProtocol.h"

int32_t SimProtocol::sendData(SimData* record) {
    int32_t length = wire::messageLength(record->getType());
    if (length == 0) return 0;
    int errorCode = 0;
    if (!sendAll(record->serialize(), length, &errorCode)) {
        printf("error in sending data (%i)\n", errorCode);
        return 0;
    }
    return length;
}

// A message cut short would leave the stream unreadable from there on, so a
// partial send is continued (waiting for room on a non-blocking socket) until
// the whole message is taken or the socket fails. A send that takes nothing on a
// full non-blocking socket fails at once with 10035, leaving the stream whole.
bool SimProtocol::sendAll(const unsigned char* bytes, int32_t length, int* errorCode) {
    int32_t sent = 0;
    while (sent < length) {
        int count = winsock::send(connectedSocket, reinterpret_cast<const char*>(bytes + sent),
                                  length - sent, 0);
        if (count != SOCKET_ERROR) {
            sent += count;
            continue;
        }
        int code = WSAGetLastError();
        if (code == WSAEINTR) continue;
        if (code == WSAEWOULDBLOCK && sent > 0 &&
            winsock::waitUntilReady(connectedSocket, winsock::kWritable, -1) == 1) {
            continue;
        }
        *errorCode = code;
        return false;
    }
    return true;
}
