// One TCP connection to or from the viewer, with a framed receive buffer.
//
// Client role (the block): connectToServer, sendData, closeConnection.
// Server role (a receiving tool): listenForClient until it returns true, then
// receiveData until the peer closes. Diagnostics go to standard output.
#ifndef WENLOX_NET_SIMPROTOCOL_H
#define WENLOX_NET_SIMPROTOCOL_H

#include <stdint.h>

#include "../records/Records.h"
#include "NetworkException.h"
#include "platform/Sockets.h"

class SimProtocol {
public:
    explicit SimProtocol(int32_t bufferSize);  // throws NetworkException*
    // Ends the use of Windows Sockets once and frees the buffer; closes no socket.
    ~SimProtocol();

    bool connectToServer(int8_t socketType, const char* host, int32_t port);
    // `address` is in network byte order (INADDR_ANY binds every interface).
    bool listenForClient(int8_t socketType, uint32_t address, int32_t port, int32_t backlog);
    // Takes over a connected socket that a listener of the caller's accepted; from then
    // on the object is in the state that a successful listenForClient leaves (socket
    // non-blocking, TCP_NODELAY as set, lastError 0, no further set-up). A connection
    // it held before is closed.
    void adoptSocket(SOCKET connected);
    void closeConnection();
    // The message length, or 0 when the message could not be sent.
    int32_t sendData(SimData* record);
    // The next whole record, or null when none is available now. The record belongs to
    // the connection and stays valid until a later call reads the socket or moves a
    // partial message. Throws NetworkException* on a socket error other than 10035.
    SimData* receiveData();
    static const char* errorText(int32_t code);

    int32_t getLastError() const { return lastError; }

    // TCP_NODELAY on the connected socket, on by default; applied at once and to
    // every later connection.
    void setNoDelay(bool enabled);

    // --- for receiving tools; none of these changes what the operations above return ---
    // The last recv reported 0 bytes: the peer closed in order.
    bool peerClosed() const { return peerHasClosed; }
    // Bytes are held and the next one is no record type (1 to 3).
    bool desynchronised() const;
    // The next byte to parse (0 to 255), or -1 when no bytes are held.
    int nextHeldByte() const;
    // Offset in the stream of the next byte to parse.
    int64_t streamOffset() const { return totalBytesReceived - bytesHeld; }
    int32_t bytesPending() const { return bytesHeld; }
    int64_t bytesReceived() const { return totalBytesReceived; }
    int64_t recordsReceived() const { return totalRecordsReceived; }
    // The local port of the listening socket once set up, else of the connected
    // socket; 0 when there is none.
    int32_t localPort() const;
    // Waits up to timeoutMs (no spinning) until the connected socket is readable (data,
    // orderly close or error) or, while no client is accepted yet, until a client waits
    // on the listening socket. Also true at once while a whole record is already held.
    // false on timeout or when there is no socket.
    bool waitForData(int timeoutMs);
    // Sees every chunk of bytes exactly as recv delivered it, before decoding touches it.
    typedef void (*RawBytesObserver)(void* context, const unsigned char* bytes, int32_t count);
    void observeRawBytes(RawBytesObserver observer, void* context);

    // Read-only views of the receive state.
    const unsigned char* getBuffer() const { return buffer; }
    const unsigned char* getReadPosition() const { return readPosition; }
    const unsigned char* getWritePosition() const { return writePosition; }
    int32_t getBufferSize() const { return bufferSize; }
    bool isFirstUse() const { return firstUse; }
    SOCKET getConnectedSocket() const { return connectedSocket; }

private:
    SimProtocol(const SimProtocol&);
    SimProtocol& operator=(const SimProtocol&);

    int32_t startWinsock();
    bool setUpListening(int8_t socketType, uint32_t address, int32_t port);
    bool connectToAny(int8_t socketType, const addrinfo* addresses, int32_t port);
    void adoptConnectedSocket(SOCKET socket);
    void applyNoDelay();
    bool sendAll(const unsigned char* bytes, int32_t length, int* errorCode);
    bool refill();
    SimData* decodeAt(unsigned char* message);
    void* storageFor(unsigned char* message);

    // The fields of the connection, in their agreed order.
    int32_t lastError;
    bool firstUse;
    unsigned char* readPosition;
    unsigned char* writePosition;
    int32_t bytesHeld;
    SOCKET listenSocket;
    SOCKET connectedSocket;
    unsigned char* buffer;
    int32_t bufferSize;

    // Beyond them: options, counters and the storage of decoded records.
    bool noDelay;
    bool peerHasClosed;
    int64_t totalBytesReceived;
    int64_t totalRecordsReceived;
    RawBytesObserver rawObserver;
    void* rawObserverContext;
    // Where the record image is longer than its message, record k since the last
    // refill is decoded into slot k (allocated on the first receive).
    RecordStorage* recordSlots;
    int32_t recordSlotCount;
    int32_t recordsSinceRefill;
    bool winsockStarted;
};

#endif
