// The real Windows Sockets, with the names that POSIX shares brought into
// namespace winsock, where the transport calls them on every platform.
#ifndef WENLOX_NET_PLATFORM_WINDOWS_SOCKETLAYER_H
#define WENLOX_NET_PLATFORM_WINDOWS_SOCKETLAYER_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

namespace winsock {

using ::accept;
using ::bind;
using ::connect;
using ::freeaddrinfo;
using ::getaddrinfo;
using ::getsockname;
using ::getsockopt;
using ::listen;
using ::recv;
using ::send;
using ::setsockopt;
using ::shutdown;
using ::socket;

}  // namespace winsock

#include "../SocketWait.h"

#endif
