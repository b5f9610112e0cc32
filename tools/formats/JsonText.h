// JSON text written straight into a string, for the messages of every coordinate record,
// where building a document tree first would cost more than everything else a record does.
// Numbers are the shortest text that reads back as the same value; a value that is not
// finite is null, as the JSON writer of the other messages writes it.
#ifndef WENLOX_TOOLS_FORMATS_JSONTEXT_H
#define WENLOX_TOOLS_FORMATS_JSONTEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace wenlox::tools::formats {

void appendNumber(std::string& out, double value);
void appendNumber(std::string& out, float value);
void appendInteger(std::string& out, int64_t value);
// A string as a quoted JSON string, non-ASCII escaped.
std::string quotedJson(std::string_view utf8);

}  // namespace wenlox::tools::formats

#endif
