#include "StreamDecoder.h"

#include "records/WireFormat.h"

void StreamDecoder::feed(const unsigned char* bytes, std::size_t count,
                         const RecordHandler& handler) {
    if (lost) {
        bytesAfterLoss += static_cast<int64_t>(count);
        return;
    }
    pending.insert(pending.end(), bytes, bytes + count);
    std::size_t position = 0;
    while (position < pending.size()) {
        int length = wire::messageLength(pending[position]);
        if (length == 0) {
            lost = true;
            break;
        }
        if (pending.size() - position < static_cast<std::size_t>(length)) break;
        RecordStorage storage;
        SimData* record = SimData::deserialize(&pending[position], &storage);
        position += static_cast<std::size_t>(length);
        parsedOffset += length;
        handler(*record);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(position));
}
