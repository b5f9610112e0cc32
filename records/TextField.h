// Copying of the fixed-width, zero-terminated text fields.
#ifndef WENLOX_RECORDS_TEXTFIELD_H
#define WENLOX_RECORDS_TEXTFIELD_H

#include <string.h>

namespace text_field {

// Copies up to the terminator, at most `width` bytes, and zeroes the rest.
inline void copyTerminated(char* destination, const char* source, int width) {
    int i = 0;
    for (; i < width && source[i] != '\0'; ++i) destination[i] = source[i];
    for (; i < width; ++i) destination[i] = '\0';
}

}  // namespace text_field

#endif
