// mexPrintf and the command window it writes to.
#include "host/engine/CommandWindow.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "mex.h"

namespace wenlox::host {

namespace {
CommandWindowCapture* innermostCapture = nullptr;
}

CommandWindowCapture::CommandWindowCapture() : outer_(innermostCapture) { innermostCapture = this; }

CommandWindowCapture::~CommandWindowCapture() { innermostCapture = outer_; }

// Standard output through stdio, so that the text keeps its order with what
// the module itself prints with printf.
void writeToCommandWindow(const char* text, size_t length) {
    if (innermostCapture != nullptr) {
        innermostCapture->captured_.append(text, length);
    } else {
        std::fwrite(text, 1, length, stdout);
    }
}

}  // namespace wenlox::host

extern "C" int mexPrintf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return length;
    }
    if (static_cast<size_t>(length) < sizeof small) {
        wenlox::host::writeToCommandWindow(small, static_cast<size_t>(length));
    } else {
        std::vector<char> large(static_cast<size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        wenlox::host::writeToCommandWindow(large.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return length;
}

extern "C" void mexWarnMsgTxt(const char* text) {
    mexPrintf("Warning: %s\n", text != nullptr ? text : "");
}
