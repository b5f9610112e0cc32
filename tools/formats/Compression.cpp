#include "Compression.h"

#if WENLOX_HAVE_ZSTD
#include <zstd.h>
#endif

namespace wenlox::tools::formats {

#if WENLOX_HAVE_ZSTD
namespace {

// Level 1: recordings are written as records arrive, and speed matters more than the last
// few per cent of size.
constexpr int kZstdLevel = 1;

}  // namespace
#endif

bool zstdAvailable() { return WENLOX_HAVE_ZSTD != 0; }

Compression defaultCompression() { return zstdAvailable() ? Compression::zstd : Compression::none; }

std::string_view compressionName(Compression compression) {
    return compression == Compression::zstd ? "zstd" : "";
}

std::string compress(Compression compression, std::string_view bytes) {
#if WENLOX_HAVE_ZSTD
    if (compression == Compression::zstd) {
        std::string out(ZSTD_compressBound(bytes.size()), '\0');
        std::size_t size =
            ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), kZstdLevel);
        // Only a destination too small can fail, and the bound rules that out.
        out.resize(ZSTD_isError(size) ? 0 : size);
        return out;
    }
#endif
    (void)compression;
    return std::string(bytes);
}

bool canDecompress(std::string_view compressionName) {
    return compressionName.empty() || (compressionName == "zstd" && zstdAvailable());
}

std::optional<std::string> decompress(std::string_view compressionName, std::string_view bytes,
                                      std::size_t expectedSize) {
    if (compressionName.empty()) {
        if (bytes.size() != expectedSize) return std::nullopt;
        return std::string(bytes);
    }
#if WENLOX_HAVE_ZSTD
    if (compressionName == "zstd") {
        std::string out(expectedSize, '\0');
        std::size_t size = ZSTD_decompress(out.data(), out.size(), bytes.data(), bytes.size());
        if (ZSTD_isError(size) || size != expectedSize) return std::nullopt;
        return out;
    }
#endif
    return std::nullopt;
}

}  // namespace wenlox::tools::formats
