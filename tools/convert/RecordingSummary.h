// What a recording holds, for `wenlox-convert --summary`: the simulation, its objects, the
// time range of the coordinate records and the counts; for a .mcap file its chunks too.
#ifndef WENLOX_TOOLS_CONVERT_RECORDINGSUMMARY_H
#define WENLOX_TOOLS_CONVERT_RECORDINGSUMMARY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>

namespace wenlox::tools {

// The chunks of a .mcap file, from their headers.
struct McapLayout {
    uint64_t chunks = 0;
    std::set<std::string> compressions;  // "" for uncompressed chunks
    uint64_t storedBytes = 0;            // the chunks' records as stored
    uint64_t recordBytes = 0;            // the same uncompressed
};

// Reads the chunk headers of a .mcap file (not their contents); stops at a record cut short.
McapLayout mcapLayoutOf(const std::string& path);

class RecordingSummary {
public:
    // One whole message of the stream.
    void message(const unsigned char* bytes, std::size_t length);
    void print(std::ostream& out) const;

private:
    struct Simulation {
        std::string name;
        int objectCount = 0;
        int32_t durationMs = 0;
    };
    struct Object {
        std::string name, mesh;
        int parent = 255;
        int rate = 0;
    };

    std::optional<Simulation> simulation_;
    std::map<int, Object> objects_;
    int64_t simulations_ = 0, objectRecords_ = 0, coordinates_ = 0, bytes_ = 0;
    std::optional<int32_t> firstTimeMs_, lastTimeMs_;
};

}  // namespace wenlox::tools

#endif
