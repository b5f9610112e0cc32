// Decoding of one message. The message lies in a heap block of exactly its
// length, so that a read past the message's end is a sanitizer report, and the
// decoded record must encode back to the same bytes, apart from what decoding
// does not keep: the fill bytes, and text bytes after a text's first zero.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "ReencodedMessage.h"
#include "records/Records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int length = wire::messageLength(data[0]);
    // The decoder's caller guarantees a complete message; any shorter input is
    // the framing's business, fuzzed by the receive harness.
    if (length != 0 && size < static_cast<size_t>(length)) return 0;
    const size_t messageSize = length != 0 ? static_cast<size_t>(length) : 1;
    std::unique_ptr<uint8_t[]> message(new uint8_t[messageSize]);
    memcpy(message.get(), data, messageSize);

    RecordStorage storage;
    memset(&storage, 0xA5, sizeof storage);
    SimData* record = SimData::deserialize(message.get(), &storage);
    FUZZ_CHECK(memcmp(message.get(), data, messageSize) == 0, "decoding changed its input");
    if (length == 0) {
        FUZZ_CHECK(record == nullptr, "a byte that is no record type was decoded");
        return 0;
    }
    FUZZ_CHECK(record != nullptr, "a record type was not decoded");
    FUZZ_CHECK(record->getType() == data[0], "decoded record has the wrong type");
    FUZZ_CHECK(reinterpret_cast<void*>(record) == static_cast<void*>(&storage),
               "record not placed in the storage");

    const std::vector<uint8_t> expected = reencodedMessage(data);
    const unsigned char* encoded = record->serialize();
    FUZZ_CHECK(memcmp(encoded, expected.data(), length) == 0,
               "decoded record does not encode back to its message");
    return 0;
}
