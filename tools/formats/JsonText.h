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

// The same texts written at `first`, for text laid out in a buffer of the caller's: each
// returns the end of what it wrote. [first, last) holds at least 32 characters.
char* writeNumber(char* first, char* last, double value);
char* writeNumber(char* first, char* last, float value);
char* writeInteger(char* first, char* last, int64_t value);
// A string as a quoted JSON string, non-ASCII escaped.
std::string quotedJson(std::string_view utf8);

}  // namespace wenlox::tools::formats

#endif
