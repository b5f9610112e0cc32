#include "tests/support/ScriptedPeer.h"

#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <stdexcept>

namespace wenlox::test {

namespace {

ScriptedPeer* live = nullptr;

// The scripted kernel does what the receive path needs and accepts the rest.
int accepted() { return 0; }
int ignoreBind(int, const sockaddr*, socklen_t) { return accepted(); }
int ignoreListen(int, int) { return accepted(); }
int ignoreConnect(int, const sockaddr*, socklen_t) { return accepted(); }
ssize_t swallowSend(int, const void*, size_t length, int) { return static_cast<ssize_t>(length); }
int ignoreShutdown(int, int) { return accepted(); }
int ignoreClose(int) { return accepted(); }
int ignoreSetsockopt(int, int, int, const void*, socklen_t) { return accepted(); }
int zeroGetsockopt(int, int, int, void* value, socklen_t* length) {
    memset(value, 0, *length);
    return accepted();
}
int plainFcntl(int, int, int) { return accepted(); }

const int kListeningPort = 40000;

}  // namespace

ScriptedPeer::ScriptedPeer() {
    if (live != nullptr) throw std::logic_error("only one ScriptedPeer at a time");
    live = this;
    const winsock::KernelCalls scripted = {
        &ScriptedPeer::socket,      ignoreBind,       ignoreListen,
        &ScriptedPeer::accept,      ignoreConnect,    swallowSend,
        &ScriptedPeer::receive,     ignoreShutdown,   ignoreClose,
        &ScriptedPeer::poll,        ignoreSetsockopt, zeroGetsockopt,
        &ScriptedPeer::getsockname, plainFcntl,       &ScriptedPeer::ioctl};
    previous_ = winsock::replaceKernel(scripted);
}

ScriptedPeer::~ScriptedPeer() {
    winsock::replaceKernel(previous_);
    live = nullptr;
}

void ScriptedPeer::script(const uint8_t* stream, size_t size, const std::vector<PeerStep>& steps) {
    stream_ = stream;
    streamSize_ = size;
    // Assigned, not moved: the steps' storage is kept from stream to stream.
    steps_.assign(steps.begin(), steps.end());
    nextStep_ = 0;
    delivered_ = 0;
    reads_ = 0;
    closed_ = false;
    clientTaken_ = false;
    connection_ = -1;
}

ssize_t ScriptedPeer::receiveOnce(void* bytes, size_t length) {
    ++reads_;
    if (closed_ || !stepsLeft()) {
        closed_ = true;
        return 0;
    }
    PeerStep& step = nextStep();
    switch (step.kind) {
    case PeerStep::kWouldBlock:
        ++nextStep_;
        errno = EAGAIN;
        return -1;
    case PeerStep::kReset:
        ++nextStep_;
        errno = ECONNRESET;
        return -1;
    case PeerStep::kClose:
        closed_ = true;
        return 0;
    case PeerStep::kBytes:
        break;
    }
    const size_t count = std::min({step.count, length, streamSize_ - delivered_});
    if (count > 0) memcpy(bytes, &stream_[delivered_], count);
    delivered_ += count;
    step.count -= count;
    if (step.count == 0 || delivered_ == streamSize_) ++nextStep_;
    return static_cast<ssize_t>(count);
}

ssize_t ScriptedPeer::receive(int fd, void* bytes, size_t length, int) {
    if (fd != live->connection_) {
        errno = ENOTCONN;
        return -1;
    }
    return live->receiveOnce(bytes, length);
}

// Waiting is where a would-block ends: the data is there afterwards.
int ScriptedPeer::poll(pollfd* entries, nfds_t count, int) {
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
        pollfd& entry = entries[i];
        entry.revents = 0;
        if (entry.fd == live->connection_) {
            while (live->stepsLeft() && live->nextStep().kind == PeerStep::kWouldBlock)
                ++live->nextStep_;
            entry.revents = entry.events & (POLLIN | POLLOUT);
        } else if (!live->clientTaken_) {
            entry.revents = entry.events & POLLIN;
        }
        if (entry.revents != 0) ++ready;
    }
    return ready;
}

int ScriptedPeer::accept(int, sockaddr*, socklen_t*) {
    if (live->clientTaken_) {
        errno = EAGAIN;
        return -1;
    }
    live->clientTaken_ = true;
    live->connection_ = live->nextDescriptor_++;
    return live->connection_;
}

int ScriptedPeer::socket(int, int, int) { return live->nextDescriptor_++; }

int ScriptedPeer::getsockname(int, sockaddr* address, socklen_t* length) {
    sockaddr_in local;
    memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_port = htons(kListeningPort);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    memcpy(address, &local, std::min<size_t>(*length, sizeof local));
    *length = sizeof local;
    return 0;
}

int ScriptedPeer::ioctl(int, unsigned long request, int* argument) {
    if (request != FIONREAD) {
        errno = EINVAL;
        return -1;
    }
    const bool bytesNext = live->stepsLeft() && live->nextStep().kind == PeerStep::kBytes;
    *argument = bytesNext ? static_cast<int>(std::min(live->nextStep().count,
                                                      live->streamSize_ - live->delivered_))
                          : 0;
    return 0;
}

}  // namespace wenlox::test
