// What a plain reading of a received stream expects: the whole messages up to
// the first byte that is no record type or the first cut message. The receive
// harnesses hold the transport's framing against it.
#ifndef WENLOX_TESTS_FUZZ_STREAMREADING_H
#define WENLOX_TESTS_FUZZ_STREAMREADING_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "records/WireFormat.h"

struct Reading {
    std::vector<size_t> messageOffsets;
    size_t parsedUpTo = 0;  // offset of the first byte not handed out
    bool desynchronised = false;
};

inline Reading readPlainly(const uint8_t* stream, size_t size) {
    Reading reading;
    size_t offset = 0;
    while (offset < size) {
        const int length = wire::messageLength(stream[offset]);
        if (length == 0) {
            reading.desynchronised = true;
            break;
        }
        if (offset + static_cast<size_t>(length) > size) break;
        reading.messageOffsets.push_back(offset);
        offset += static_cast<size_t>(length);
    }
    reading.parsedUpTo = offset;
    return reading;
}

#endif
