// How the host's doubles become the integer and float fields of the records.
// Every conversion truncates toward zero and keeps the low bits of the integer;
// a value with no integer of the required width (NaN, an infinity, a number out
// of range) becomes 0 rather than reaching an undefined cast.
#ifndef WENLOX_BLOCK_CONVERSIONS_H
#define WENLOX_BLOCK_CONVERSIONS_H

#include <float.h>
#include <math.h>
#include <stdint.h>

#include <limits>

namespace conversions {

// Truncated toward zero; 0 when the integer part lies outside int32_t.
inline int32_t truncateToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
    return static_cast<int32_t>(value);
}

// Truncated toward zero; 0 when the integer part lies outside int64_t.
inline int64_t truncateToInt64(double value) {
    // Both bounds are powers of two, exact in a double.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
    return static_cast<int64_t>(value);
}

// The low 32 bits as a signed integer, without an implementation-defined cast.
inline int32_t lowWord(uint32_t bits) {
    if (bits <= 0x7FFFFFFFu) return static_cast<int32_t>(bits);
    return -static_cast<int32_t>(~bits) - 1;
}

inline int32_t lowWord(int64_t value) {
    return lowWord(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// A one-byte field: the int32_t truncation's low 8 bits (-1 gives 255, 300 gives 44).
inline uint8_t lowByte(double value) {
    return static_cast<uint8_t>(static_cast<uint32_t>(truncateToInt32(value)) & 0xFFu);
}

// A record's time: the product first, then the truncation (1.005 s gives 1004).
inline int32_t timeMilliseconds(double seconds) {
    return lowWord(truncateToInt64(seconds * 1000.0));
}

// The simulation's length: whole seconds first, then x 1000 in 32-bit
// arithmetic (0.5 s gives 0, 1.5 s gives 1000).
inline int32_t durationMilliseconds(double stopTime) {
    uint32_t seconds = static_cast<uint32_t>(static_cast<uint64_t>(truncateToInt64(stopTime)));
    return lowWord(static_cast<uint32_t>(seconds * 1000u));
}

// Whole samples per second for a sample period.
inline uint8_t updateRate(double period) { return lowByte(1.0 / period); }

// The nearest single-precision value, rounding to even as the hardware does;
// beyond the float range it is the infinity that rounding reaches.
inline float nearestFloat(double value) {
    if (value != value) return std::numeric_limits<float>::quiet_NaN();
    // Halfway between FLT_MAX and the next power of two: from here on rounding
    // gives infinity (a tie goes to infinity, FLT_MAX's last bit being odd).
    const double overflow = ldexp(1.0, 128) - ldexp(1.0, 103);
    if (value >= overflow) return std::numeric_limits<float>::infinity();
    if (value <= -overflow) return -std::numeric_limits<float>::infinity();
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);
}

}  // namespace conversions

#endif
