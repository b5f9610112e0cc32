// The command window: where mexPrintf writes. Standard output unless a capture
// is active.
#pragma once

#include <string>

namespace wenlox::host {

// While alive, mexPrintf text is collected here instead of going to standard
// output. Captures nest; the innermost one receives the text.
class CommandWindowCapture {
public:
    CommandWindowCapture();
    ~CommandWindowCapture();
    CommandWindowCapture(const CommandWindowCapture&) = delete;
    CommandWindowCapture& operator=(const CommandWindowCapture&) = delete;

    const std::string& text() const { return captured_; }
    void clear() { captured_.clear(); }

private:
    friend void writeToCommandWindow(const char* text, size_t length);
    std::string captured_;
    CommandWindowCapture* outer_;
};

void writeToCommandWindow(const char* text, size_t length);

}  // namespace wenlox::host
