// Plain TCP sockets on 127.0.0.1 for measuring floors beside the transport.
//
// The floors must run the very system calls that the transport makes, on a
// socket with the same options, without any of its bookkeeping; so they talk to
// the operating system directly, and this file and its .cpp are the only
// places in bench/ that include socket headers.
#ifndef WENLOX_BENCH_PLATFORM_LOOPBACKSOCKET_H
#define WENLOX_BENCH_PLATFORM_LOOPBACKSOCKET_H

#include <cstddef>
#include <cstdint>

namespace wenlox::bench {

class LoopbackSocket {
public:
    LoopbackSocket() = default;
    explicit LoopbackSocket(std::intptr_t descriptor) : descriptor_(descriptor) {}
    LoopbackSocket(LoopbackSocket&& other) noexcept;
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    ~LoopbackSocket();

    // A listening socket on 127.0.0.1 and a port the kernel picks.
    static LoopbackSocket listenOnAnyPort();
    // A blocking client connected to 127.0.0.1:port.
    static LoopbackSocket connectTo(int port);

    bool valid() const { return descriptor_ >= 0; }
    int localPort() const;
    // Waits up to timeoutMs for a client; an invalid socket on timeout.
    LoopbackSocket acceptClient(int timeoutMs) const;

    void setNoDelay(bool on);
    // One send call with the given bytes, as the transport makes it; the count
    // sent or -1.
    long sendOnce(const void* bytes, std::size_t count);
    // Sends everything, looping over short sends; false on failure.
    bool sendAll(const void* bytes, std::size_t count);
    // One blocking recv call: the count, 0 at orderly close, -1 on failure.
    long receiveSome(void* bytes, std::size_t capacity);
    // Bounds every later blocking recv, so that a lost peer cannot hang a run.
    void setReceiveTimeout(int timeoutMs);
    // Bounds every later blocking send, so that a receiver that stops reading
    // cannot hang a run: the send then fails.
    void setSendTimeout(int timeoutMs);
    bool waitReadable(int timeoutMs) const;
    // Bytes handed to the kernel that the peer's kernel has not yet taken:
    // the backlog of a sender whose receiver falls behind.
    // -1 where the platform cannot tell.
    long unacknowledgedBytes() const;
    // Bytes handed to the kernel that it has not yet put on the wire. On
    // loopback, once they are out they lie in the peer's receive queue.
    // -1 where the platform cannot tell.
    long unsentBytes() const;
    // Stops sending (orderly close seen by the peer) but keeps the socket.
    void shutdownSending();
    void close();

private:
    // A file descriptor, or a Winsock SOCKET (which fits a pointer); -1 for none.
    std::intptr_t descriptor_ = -1;
};

}  // namespace wenlox::bench

#endif
