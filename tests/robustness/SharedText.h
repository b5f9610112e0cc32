// An output stream that one thread writes and another watches: the text so far,
// and a wait until it holds what a test expects, with a time limit.
#ifndef WENLOX_TESTS_ROBUSTNESS_SHAREDTEXT_H
#define WENLOX_TESTS_ROBUSTNESS_SHAREDTEXT_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

class SharedText : public std::ostream {
public:
    SharedText() : std::ostream(nullptr), buffer(*this) { rdbuf(&buffer); }

    std::string text() const {
        std::lock_guard<std::mutex> lock(mutex);
        return written;
    }

    // Occurrences of `needle` so far.
    int count(const std::string& needle) const {
        std::lock_guard<std::mutex> lock(mutex);
        return countLocked(needle);
    }

    // Waits until `needle` occurs at least `times` times; false on timeout.
    bool waitFor(const std::string& needle, int times, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return countLocked(needle) >= times; });
    }

private:
    int countLocked(const std::string& needle) const {
        int found = 0;
        for (size_t at = written.find(needle); at != std::string::npos;
             at = written.find(needle, at + needle.size()))
            ++found;
        return found;
    }

    void append(const char* bytes, std::streamsize count) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            written.append(bytes, static_cast<size_t>(count));
        }
        changed.notify_all();
    }

    // Unbuffered: every write reaches the text at once.
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(SharedText& owner) : owner(owner) {}

    private:
        int_type overflow(int_type c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            const char byte = traits_type::to_char_type(c);
            owner.append(&byte, 1);
            return c;
        }
        std::streamsize xsputn(const char* bytes, std::streamsize count) override {
            owner.append(bytes, count);
            return count;
        }
        SharedText& owner;
    };

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::string written;
    Buffer buffer;
};

#endif
