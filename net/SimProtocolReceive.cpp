// The framed receive: the stream is cut into messages by their first byte.
#include <stdio.h>
#include <new>

#include "SimProtocol.h"

namespace {

const int kReceiveErrorTextSize = 500;

}  // namespace

int SimProtocol::nextHeldByte() const {
    if (bytesHeld == 0) return -1;
    // Between reads the held bytes of a partial message start the buffer.
    return readPosition != 0 ? *readPosition : *buffer;
}

bool SimProtocol::desynchronised() const {
    int next = nextHeldByte();
    return next >= 0 && wire::messageLength(next) == 0;
}

SimData* SimProtocol::receiveData() {
    if (readPosition == 0 && !refill()) return 0;

    int32_t length = wire::messageLength(*readPosition);
    if (length == 0) return 0;  // stays at this byte: the stream has lost its framing

    if (bytesHeld > length) {
        SimData* record = decodeAt(readPosition);
        readPosition += length;
        bytesHeld -= length;
        return record;
    }
    if (bytesHeld == length) {
        unsigned char* message = readPosition;
        writePosition = buffer;
        readPosition = 0;
        bytesHeld = 0;
        return decodeAt(message);
    }
    // The head of an incomplete message goes to the start of the buffer, where
    // the rest will be appended. Source and target may overlap; the source never
    // lies before the target, so a forward copy is safe.
    for (int32_t i = 0; i < bytesHeld; ++i) buffer[i] = readPosition[i];
    writePosition = buffer + bytesHeld;
    readPosition = 0;
    return 0;
}

// One read into the free space behind the held bytes. false when there is
// nothing to parse afterwards.
bool SimProtocol::refill() {
    int32_t room = bufferSize - bytesHeld;
    int count = winsock::recv(connectedSocket, reinterpret_cast<char*>(writePosition), room, 0);
    if (count == SOCKET_ERROR) {
        int code = WSAGetLastError();
        if (code == WSAEWOULDBLOCK) return false;
        char* text = new char[kReceiveErrorTextSize];
        snprintf(text, kReceiveErrorTextSize, "error in receiving data (%s)\n", errorText(code));
        throw NetworkException::withOwnedText(text);
    }
    // Records handed out before this read may now be overwritten.
    recordsSinceRefill = 0;
    if (room > 0) peerHasClosed = count == 0;
    if (count > 0) {
        totalBytesReceived += count;
        if (rawObserver != 0) rawObserver(rawObserverContext, writePosition, count);
    }
    bytesHeld += count;
    if (bytesHeld == 0) return false;
    readPosition = buffer;
    return true;
}

SimData* SimProtocol::decodeAt(unsigned char* message) {
    SimData* record = SimData::deserialize(message, storageFor(message));
    ++totalRecordsReceived;
    return record;
}

// Where the record image fits its message, the record is built over the
// message itself. Elsewhere record k since the last read goes into slot k: no
// more than bufferSize / 40 messages fit one read, so a record stays intact as
// long as the in-place one would have.
void* SimProtocol::storageFor(unsigned char* message) {
#if WENLOX_RECORDS_DECODE_IN_PLACE
    return message;
#else
    (void)message;
    if (recordSlots == 0) {
        int32_t count = bufferSize / wire::coordinate::kLength + 1;
        recordSlots = new (std::nothrow) RecordStorage[count];
        if (recordSlots == 0) {
            throw new NetworkException("Could not allocate memory for records in SimProtocol.");
        }
        recordSlotCount = count;
    }
    return &recordSlots[recordsSinceRefill++ % recordSlotCount];
#endif
}
