// Translation of errno values and resolver results into Winsock codes.
#ifndef WENLOX_NET_PLATFORM_POSIX_ERRORCODES_H
#define WENLOX_NET_PLATFORM_POSIX_ERRORCODES_H

namespace winsock {

// The Winsock code for an errno value. EPIPE needs the socket's state and is
// translated by the caller; here it gives 10054.
int codeForErrno(int errnoValue);
// The Winsock code for a getaddrinfo result (EAI_SYSTEM reads errno).
int codeForResolverResult(int result);

}  // namespace winsock

#endif
