// Windows Sockets names over POSIX sockets.
//
// A SOCKET here is a handle of this layer, not a file descriptor: handles are
// never reused, so a call on a closed socket fails with 10038 instead of
// reaching whatever connection the kernel gave the descriptor's number next.
// Each handle also keeps the state that Winsock's error codes need and errno
// cannot give (connected, own shutdown, reset seen).
#ifndef WENLOX_NET_PLATFORM_POSIX_SOCKETLAYER_H
#define WENLOX_NET_PLATFORM_POSIX_SOCKETLAYER_H

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdint.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "WinsockCodes.h"

typedef uintptr_t SOCKET;
typedef uint16_t WORD;
typedef unsigned long u_long;
typedef unsigned short u_short;

#define INVALID_SOCKET (~static_cast<SOCKET>(0))
#define SOCKET_ERROR (-1)
#define MAKEWORD(low, high)                                  \
    static_cast<WORD>((static_cast<unsigned>(low) & 0xFFu) | \
                      ((static_cast<unsigned>(high) & 0xFFu) << 8))
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};
typedef WSADATA* LPWSADATA;

int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int code);
int closesocket(SOCKET s);
int ioctlsocket(SOCKET s, long command, u_long* argument);

namespace winsock {

SOCKET socket(int family, int type, int protocol);
int bind(SOCKET s, const sockaddr* address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* length);
int connect(SOCKET s, const sockaddr* address, int length);
int send(SOCKET s, const char* bytes, int length, int flags);
int recv(SOCKET s, char* bytes, int length, int flags);
int shutdown(SOCKET s, int how);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
int getsockname(SOCKET s, sockaddr* address, int* length);
// Returns 0 or a Winsock code (11001 for an unknown name), as Windows does.
int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result);
void freeaddrinfo(addrinfo* list);

}  // namespace winsock

#include "../SocketWait.h"

#endif
