// A connection whose peer follows a script, for driving the receive path
// through the socket layer's kernel seam (net/platform/posix/KernelCalls.h)
// with no real socket: fast enough for a fuzzer, and every read is exactly
// the one the script says.
//
// While a ScriptedPeer lives, every socket of the layer exists only in it: a
// listening socket has one client waiting, and that client's connection
// delivers the stream as the steps say, one step per read. POSIX builds only:
// the real Winsock has no seam.
#ifndef WENLOX_TESTS_SUPPORT_SCRIPTEDPEER_H
#define WENLOX_TESTS_SUPPORT_SCRIPTEDPEER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "net/platform/posix/KernelCalls.h"

namespace wenlox::test {

// What the receiver's next read meets.
struct PeerStep {
    enum Kind {
        kBytes,       // up to `count` more bytes of the stream (what does not fit waits)
        kWouldBlock,  // nothing yet (EAGAIN); a wait for data lets the time pass
        kReset,       // the peer reset the connection (ECONNRESET)
        kClose,       // the peer closed in order: every later read gives 0
    };
    Kind kind;
    size_t count;
};

class ScriptedPeer {
public:
    ScriptedPeer();
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // The next connection's bytes (not copied: they must outlive the
    // connection) and steps; steps past the last read as kClose.
    void script(const uint8_t* stream, size_t size, const std::vector<PeerStep>& steps);

    // Bytes handed to the receiver so far.
    size_t delivered() const { return delivered_; }
    // Reads the receiver made (successful or not).
    size_t reads() const { return reads_; }

    // The kernel calls, for the table; each finds the live ScriptedPeer.
    static ssize_t receive(int fd, void* bytes, size_t length, int flags);
    static int poll(pollfd* entries, nfds_t count, int timeoutMs);
    static int accept(int fd, sockaddr* address, socklen_t* length);
    static int socket(int family, int type, int protocol);
    static int getsockname(int fd, sockaddr* address, socklen_t* length);
    static int ioctl(int fd, unsigned long request, int* argument);

private:
    ssize_t receiveOnce(void* bytes, size_t length);
    bool stepsLeft() const { return nextStep_ < steps_.size(); }
    PeerStep& nextStep() { return steps_[nextStep_]; }

    winsock::KernelCalls previous_;
    const uint8_t* stream_ = nullptr;
    size_t streamSize_ = 0;
    std::vector<PeerStep> steps_;
    size_t nextStep_ = 0;  // the step the next read meets
    size_t delivered_ = 0;
    size_t reads_ = 0;
    bool closed_ = false;
    bool clientTaken_ = false;
    int nextDescriptor_ = 100000;
    int connection_ = -1;
};

}  // namespace wenlox::test

#endif
