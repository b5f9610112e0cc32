#include "engine/StandardOutput.h"

#include <cstdio>
#include <streambuf>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define WENLOX_DUP _dup
#define WENLOX_DUP2 _dup2
#define WENLOX_FDOPEN _fdopen
#define WENLOX_CLOSE _close
#define WENLOX_OPEN _open
const char* const kNullDevice = "NUL";
const int kWriteOnly = _O_WRONLY;
#else
#include <fcntl.h>
#include <unistd.h>
#define WENLOX_DUP dup
#define WENLOX_DUP2 dup2
#define WENLOX_FDOPEN fdopen
#define WENLOX_CLOSE close
#define WENLOX_OPEN open
const char* const kNullDevice = "/dev/null";
const int kWriteOnly = O_WRONLY;
#endif

namespace {

// A stream buffer over a C stream that it owns.
class FileBuffer : public std::streambuf {
public:
    explicit FileBuffer(std::FILE* file) : file(file) {}
    ~FileBuffer() override { std::fclose(file); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return std::fputc(c, file) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<size_t>(count), file));
    }
    int sync() override { return std::fflush(file) == 0 ? 0 : -1; }

private:
    std::FILE* file;
};

class OwningStream : public std::ostream {
public:
    explicit OwningStream(std::FILE* file) : std::ostream(nullptr), buffer(file) { rdbuf(&buffer); }
    ~OwningStream() override { flush(); }

private:
    FileBuffer buffer;
};

}  // namespace

std::unique_ptr<std::ostream> takeStandardOutput(bool discardOthers) {
    std::fflush(stdout);
    int kept = WENLOX_DUP(1);
    if (kept < 0) return nullptr;
    std::FILE* keptFile = WENLOX_FDOPEN(kept, "w");
    if (!keptFile) {
        WENLOX_CLOSE(kept);
        return nullptr;
    }
    int target = discardOthers ? WENLOX_OPEN(kNullDevice, kWriteOnly) : 2;
    if (target < 0 || WENLOX_DUP2(target, 1) < 0) {
        std::fclose(keptFile);
        return nullptr;
    }
    if (discardOthers) WENLOX_CLOSE(target);
    // Each diagnostic line shows as soon as it is printed, now that it shares standard
    // error's destination.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    return std::make_unique<OwningStream>(keptFile);
}
