// A listening socket that outlives its connections, for a receiver that serves
// many simulations over its life and some of them side by side.
//
// open once; then, as long as the receiver runs: waitForConnection (bounded, so a
// stop flag can be checked between waits) and acceptInto, which hands the
// accepted socket to a fresh SimProtocol of the caller's. A connection that is
// not accepted stays in the backlog, connected and unread: a receiver at its
// bound simply stops accepting until a slot frees.
//
// Nothing is printed: every outcome is a result with the Windows Sockets code,
// and the caller decides which words a user reads and how often.
#ifndef WENLOX_NET_SIMLISTENER_H
#define WENLOX_NET_SIMLISTENER_H

#include <stddef.h>
#include <stdint.h>

#include "SimProtocol.h"
#include "platform/Sockets.h"

// Where an accepted connection comes from.
struct SimPeer {
    uint32_t address;  // IPv4, host byte order
    int32_t port;
    // "127.0.0.1:51234"; `size` of 22 always suffices.
    void format(char* text, size_t size) const;
};

// Accept failures since the caller last asked: one line per interval instead of
// one per attempt.
struct AcceptFailures {
    int32_t count;
    int32_t lastCode;
};

class SimListener {
public:
    SimListener();
    // Closes the listening socket; connections already handed out stay open.
    ~SimListener();

    // Binds to `address` (network byte order, INADDR_ANY for every interface) and
    // `port` (0: one of the system's choosing, see port()) and listens with
    // `backlog`. false with the code in getLastError(); the socket is then released.
    bool open(uint32_t address, int32_t port, int32_t backlog);
    // The bound port, 0 while not open.
    int32_t port() const;
    bool isOpen() const { return listenSocket != INVALID_SOCKET; }

    // Waits up to timeoutMs without spinning until a connection waits to be accepted.
    // After an accept failure other than 10035 the connection that caused it is most
    // likely still waiting (out of descriptors, 10024, lasts); the next wait then
    // pauses first, so that a retry loop does not burn a core.
    bool waitForConnection(int timeoutMs);

    // Accepts one waiting connection and hands it to `connection` (see
    // SimProtocol::adoptSocket). 0 on success; otherwise the code and `connection`
    // is untouched: 10035 when no connection was waiting; 10053, 10054 or 10057
    // when the client left before it was accepted (Windows reports that here, POSIX
    // later, at the first receive). `peer` may be null.
    int32_t acceptInto(SimProtocol& connection, SimPeer* peer);

    // The failures of the listener itself (not 10035, nor a client that left) since
    // the last call, which starts a new count.
    AcceptFailures takeAcceptFailures();

    // Stops listening; the system resets connections still waiting in the backlog.
    void close();
    int32_t getLastError() const { return lastError; }

private:
    SimListener(const SimListener&);
    SimListener& operator=(const SimListener&);

    bool fail();
    void noteAcceptFailure(int32_t code);

    int32_t lastError;
    SOCKET listenSocket;
    bool winsockStarted;
    bool pauseBeforeNextWait;
    AcceptFailures failures;
};

#endif
