// A receiving connection for the receive harnesses: its raw bytes recorded as
// they arrive, and the failure that a receive threw, kept for the checks.
#ifndef WENLOX_TESTS_FUZZ_OBSERVEDCONNECTION_H
#define WENLOX_TESTS_FUZZ_OBSERVEDCONNECTION_H

#include <stdint.h>

#include <vector>

#include "net/SimProtocol.h"

struct ObservedConnection {
    SimProtocol protocol;
    std::vector<uint8_t> rawBytes;
    NetworkException* failure = nullptr;

    explicit ObservedConnection(int32_t bufferSize) : protocol(bufferSize) {
        protocol.observeRawBytes(&ObservedConnection::recordRaw, this);
    }
    ~ObservedConnection() {
        protocol.closeConnection();
        delete failure;
    }
    ObservedConnection(const ObservedConnection&) = delete;
    ObservedConnection& operator=(const ObservedConnection&) = delete;

    // One receive; a failure it throws is kept, and null returned.
    SimData* receiveOnce() {
        try {
            return protocol.receiveData();
        } catch (NetworkException* error) {
            failure = error;
            return nullptr;
        }
    }

    static void recordRaw(void* context, const unsigned char* bytes, int32_t count) {
        std::vector<uint8_t>& raw = static_cast<ObservedConnection*>(context)->rawBytes;
        raw.insert(raw.end(), bytes, bytes + count);
    }
};

#endif
