#include "SharedOutput.h"

#include <cstring>

namespace wenlox::tools {

std::string connectionTag(int connectionNumber) {
    return "[" + std::to_string(connectionNumber) + "] ";
}

void SharedOutput::writeOut(const std::string& text) {
    std::lock_guard<std::mutex> guard(mutex_);
    out_ << text;
}

void SharedOutput::writeStatus(const std::string& text) {
    std::lock_guard<std::mutex> guard(mutex_);
    status_ << text << std::flush;
}

void SharedOutput::flushOut() {
    std::lock_guard<std::mutex> guard(mutex_);
    out_.flush();
}

void SharedOutput::runStarted() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++liveRuns_;
}

void SharedOutput::runEnded() {
    std::lock_guard<std::mutex> guard(mutex_);
    --liveRuns_;
}

int SharedOutput::liveRuns() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return liveRuns_;
}

void SharedOutput::writeLines(std::ostream& target, const std::string& text,
                              const std::string& tag) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (tag.empty() || !severalRuns_) {
        target << text;
    } else {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end + 1;
            target << tag;
            target.write(text.data() + start, static_cast<std::streamsize>(end - start));
            start = end;
        }
    }
    if (&target == &status_) target.flush();
}

// Lines for standard output are handed on in blocks (at most kBlockBytes, and whenever the
// connection waits), so that a fast stream takes the shared lock once per block instead
// of once per record; status lines go at once.
class ConnectionStreamBuffer : public std::streambuf {
public:
    ConnectionStreamBuffer(SharedOutput& shared, std::ostream& target, std::string tag)
        : shared_(shared),
          target_(target),
          tag_(std::move(tag)),
          immediate_(&target == &shared.status_) {}
    ~ConnectionStreamBuffer() override {
        if (!pending_.empty()) shared_.writeLines(target_, pending_, tag_);
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        char byte = traits_type::to_char_type(c);
        xsputn(&byte, 1);
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::size_t size = static_cast<std::size_t>(count);
        const bool endsLine = std::memchr(text, '\n', size) != nullptr;
        pending_.append(text, size);
        if (endsLine) completeLines_ = true;
        if (completeLines_ && (immediate_ || pending_.size() >= kBlockBytes)) handOn();
        return count;
    }
    int sync() override {
        if (completeLines_) handOn();
        if (!immediate_) shared_.flushOut();
        return 0;
    }

private:
    static const std::size_t kBlockBytes = 16 * 1024;

    void handOn() {
        std::size_t lastNewline = pending_.rfind('\n');
        if (lastNewline == std::string::npos) return;
        if (lastNewline + 1 == pending_.size()) {
            shared_.writeLines(target_, pending_, tag_);
            pending_.clear();
        } else {
            shared_.writeLines(target_, pending_.substr(0, lastNewline + 1), tag_);
            pending_.erase(0, lastNewline + 1);
        }
        completeLines_ = false;
    }

    SharedOutput& shared_;
    std::ostream& target_;
    std::string tag_;
    bool immediate_;
    std::string pending_;
    bool completeLines_ = false;
};

ConnectionStream::ConnectionStream(SharedOutput& shared, Target target, std::string tag)
    : std::ostream(nullptr),
      buffer_(std::make_unique<ConnectionStreamBuffer>(
          shared, target == Target::out ? shared.out() : shared.status(), std::move(tag))) {
    rdbuf(buffer_.get());
}

ConnectionStream::~ConnectionStream() {
    rdbuf(nullptr);
    buffer_.reset();
}

}  // namespace wenlox::tools
