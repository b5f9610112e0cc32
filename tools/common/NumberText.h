// Numbers of the records as text: exact times and shortest round-trip floats.
#ifndef WENLOX_TOOLS_COMMON_NUMBERTEXT_H
#define WENLOX_TOOLS_COMMON_NUMBERTEXT_H

#include <cstdint>
#include <string>

namespace wenlox::tools {

// Milliseconds as seconds with three decimals, computed on integers so that nothing is
// rounded: 1500 -> "1.500", -1 -> "-0.001".
std::string secondsText(int64_t milliseconds);

// The shortest decimal text that reads back as the same float ("0.1", not
// "0.100000001"); "nan", "inf" and "-inf" for the special values.
std::string floatText(float value);

// The double whose shortest text is floatText(value), so that a JSON writer, which
// prints doubles, shows 0.1 for 0.1f. It converts back to exactly `value`.
double floatAsShortestDouble(float value);

}  // namespace wenlox::tools

#endif
