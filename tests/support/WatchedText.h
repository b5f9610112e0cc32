// An output stream that one thread writes and another watches: the text so far,
// and a wait until it holds what a test expects, with a time limit.
#ifndef WENLOX_TESTS_SUPPORT_WATCHEDTEXT_H
#define WENLOX_TESTS_SUPPORT_WATCHEDTEXT_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace wenlox::test {

class WatchedText : public std::ostream {
public:
    WatchedText() : std::ostream(nullptr), buffer_(*this) { rdbuf(&buffer_); }

    std::string text() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }

    // Occurrences of `needle` so far.
    int count(const std::string& needle) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return countLocked(needle);
    }

    // Waits until `needle` occurs at least `times` times; false on timeout.
    bool waitFor(const std::string& needle, int times, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return countLocked(needle) >= times; });
    }

private:
    int countLocked(const std::string& needle) const {
        int found = 0;
        for (size_t at = written_.find(needle); at != std::string::npos;
             at = written_.find(needle, at + needle.size()))
            ++found;
        return found;
    }

    void append(const char* bytes, std::streamsize count) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            written_.append(bytes, static_cast<size_t>(count));
        }
        changed_.notify_all();
    }

    // Unbuffered: every write reaches the text at once.
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(WatchedText& owner) : owner_(owner) {}

    private:
        int_type overflow(int_type c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            const char byte = traits_type::to_char_type(c);
            owner_.append(&byte, 1);
            return c;
        }
        std::streamsize xsputn(const char* bytes, std::streamsize count) override {
            owner_.append(bytes, count);
            return count;
        }
        WatchedText& owner_;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string written_;
    Buffer buffer_;
};

}  // namespace wenlox::test

#endif
