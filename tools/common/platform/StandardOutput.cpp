#include "tools/common/platform/StandardOutput.h"

#include <cstdio>
#include <streambuf>

#include "tools/common/platform/FileDescriptors.h"

namespace wenlox::tools {

namespace {

// A stream buffer over a C stream that it owns.
class FileBuffer : public std::streambuf {
public:
    explicit FileBuffer(std::FILE* file) : file_(file) {}
    ~FileBuffer() override { std::fclose(file_); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return static_cast<std::streamsize>(
            std::fwrite(text, 1, static_cast<size_t>(count), file_));
    }
    int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

private:
    std::FILE* file_;
};

class OwningStream : public std::ostream {
public:
    explicit OwningStream(std::FILE* file) : std::ostream(nullptr), buffer_(file) {
        rdbuf(&buffer_);
    }
    ~OwningStream() override { flush(); }

private:
    FileBuffer buffer_;
};

}  // namespace

std::unique_ptr<std::ostream> takeStandardOutput(bool discardOthers) {
    std::fflush(stdout);
    int kept = platform::duplicateDescriptor(1);
    if (kept < 0) return nullptr;
    std::FILE* keptFile = platform::writeStreamOn(kept);
    if (!keptFile) {
        platform::closeDescriptor(kept);
        return nullptr;
    }
    int target = discardOthers ? platform::openNullDevice() : 2;
    if (target < 0 || !platform::redirectDescriptor(target, 1)) {
        std::fclose(keptFile);
        return nullptr;
    }
    if (discardOthers) platform::closeDescriptor(target);
    // Each diagnostic line shows as soon as it is printed, now that it shares standard
    // error's destination.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    return std::make_unique<OwningStream>(keptFile);
}

}  // namespace wenlox::tools
