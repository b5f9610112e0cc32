// The bytes that encoding a decoded message gives back: the message itself,
// except for what decoding does not keep (the fill bytes, and text bytes after
// a text's first zero, which the record's copy leaves zero).
#ifndef WENLOX_TESTS_FUZZ_REENCODEDMESSAGE_H
#define WENLOX_TESTS_FUZZ_REENCODEDMESSAGE_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "records/Records.h"

namespace reencoding {

struct Span {
    int offset;
    int width;
};

// Per type: the text fields, then the fill runs; a zero width ends a list.
struct Layout {
    Span texts[3];
    Span fills[4];
};

inline const Layout& layoutOf(int typeCode) {
    namespace sim = wire::sim_initialization;
    namespace object = wire::object_initialization;
    namespace coordinate = wire::coordinate;
    static const Layout simulation = {{{sim::kSimulationName, sim::kSimulationNameWidth}},
                                      {{sim::kFill, sim::kFillWidth}}};
    static const Layout objectRecord = {{{object::kMeshName, object::kMeshNameWidth},
                                         {object::kObjectName, object::kObjectNameWidth}},
                                        {{object::kFillAfterMesh, 1},
                                         {object::kFillAfterName, 1},
                                         {object::kFill, object::kFillWidth}}};
    static const Layout coordinates = {{}, {{coordinate::kFill, coordinate::kFillWidth}}};
    return typeCode == kSimInitializationType      ? simulation
           : typeCode == kObjectInitializationType ? objectRecord
                                                   : coordinates;
}

}  // namespace reencoding

// `message` holds a whole message of a record type.
inline std::vector<uint8_t> reencodedMessage(const uint8_t* message) {
    const int length = wire::messageLength(message[0]);
    std::vector<uint8_t> expected(message, message + length);
    const reencoding::Layout& layout = reencoding::layoutOf(message[0]);
    for (const reencoding::Span& fill : layout.fills)
        if (fill.width != 0) memset(&expected[fill.offset], 0, fill.width);
    for (const reencoding::Span& text : layout.texts) {
        if (text.width == 0) continue;
        uint8_t* field = &expected[text.offset];
        const void* end = memchr(field, 0, text.width);
        if (end != nullptr) {
            const int used = static_cast<int>(static_cast<const uint8_t*>(end) - field);
            memset(field + used, 0, text.width - used);
        }
    }
    return expected;
}

#endif
