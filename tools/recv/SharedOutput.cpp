#include "SharedOutput.h"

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
    if (tag.empty() || liveRuns_ <= 1) {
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

class ConnectionStreamBuffer : public std::streambuf {
public:
    ConnectionStreamBuffer(SharedOutput& shared, std::ostream& target, std::string tag)
        : shared_(shared), target_(target), tag_(std::move(tag)) {}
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
        pending_.append(text, static_cast<std::size_t>(count));
        std::size_t lastNewline = pending_.rfind('\n');
        if (lastNewline != std::string::npos) {
            shared_.writeLines(target_, pending_.substr(0, lastNewline + 1), tag_);
            pending_.erase(0, lastNewline + 1);
        }
        return count;
    }
    int sync() override {
        if (&target_ == &shared_.status_) return 0;
        shared_.flushOut();
        return 0;
    }

private:
    SharedOutput& shared_;
    std::ostream& target_;
    std::string tag_;
    std::string pending_;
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
