// The one seam between the transport and the operating system's sockets.
//
// The transport is written against the Windows Sockets names. On Windows they
// are the real ones; elsewhere a small layer of ours offers the same names and
// reports the same Winsock error codes. Names that the POSIX interface also has
// (socket, send, recv, ...) are reached through namespace winsock on both sides,
// so that this header can live beside the system's own socket headers.
#ifndef WENLOX_NET_PLATFORM_SOCKETS_H
#define WENLOX_NET_PLATFORM_SOCKETS_H

#if defined(_WIN32)
#include "windows/SocketLayer.h"
#else
#include "posix/SocketLayer.h"
#endif

#endif
