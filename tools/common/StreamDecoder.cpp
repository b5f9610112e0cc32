#include "StreamDecoder.h"

namespace wenlox::tools {

void StreamDecoder::feed(const unsigned char* bytes, std::size_t count,
                         const RecordHandler& handler) {
    framer_.feed(bytes, count, [&handler](const unsigned char* message, std::size_t length) {
        RecordStorage storage;
        // The framer gives only messages of a record type, which always decode.
        SimData* record = SimData::deserialize(message, &storage);
        if (record) handler(*record, MessageBytes{message, length});
    });
}

}  // namespace wenlox::tools
