// The chunk compressions the writer and the reader know.
#ifndef WENLOX_TOOLS_FORMATS_COMPRESSION_H
#define WENLOX_TOOLS_FORMATS_COMPRESSION_H

#include <optional>
#include <string>
#include <string_view>

namespace wenlox::tools::formats {

enum class Compression { none, zstd };

// zstd is there when the build found libzstd.
bool zstdAvailable();
Compression defaultCompression();

// The name in a chunk record: "" or "zstd".
std::string_view compressionName(Compression compression);

std::string compress(Compression compression, std::string_view bytes);

// Whether this build reads chunks of that name: a Windows build has no libzstd, so a
// recording made elsewhere may carry chunks it cannot open.
bool canDecompress(std::string_view compressionName);

// The chunk's records, or nothing when the compression is unknown here or the bytes do not
// decompress to exactly `expectedSize` bytes.
std::optional<std::string> decompress(std::string_view compressionName, std::string_view bytes,
                                      std::size_t expectedSize);

}  // namespace wenlox::tools::formats

#endif
