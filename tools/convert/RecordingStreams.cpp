#include "RecordingStreams.h"

#include <cerrno>
#include <string_view>
#include <vector>

#include "tools/common/ToolError.h"
#include "tools/common/platform/FileDescriptors.h"
#include "tools/common/platform/InputFile.h"
#include "tools/formats/MessageFramer.h"
#include "tools/formats/RawReplay.h"

namespace wenlox::tools {

namespace {

// A .rec read through a descriptor, so that Ctrl-C ends a wait in open or read (a FIFO).
class RecInput {
public:
    RecInput(const std::string& path, const StopRequest& stop) : path_(path), stop_(stop) {
        do {
            errno = 0;
            descriptor_ = platform::openForReading(path.c_str());
        } while (descriptor_ < 0 && platform::interruptedBySignal() && !stopped());
        if (descriptor_ >= 0) return;
        if (platform::interruptedBySignal()) throw ConversionInterrupted{};
        throw ToolError("open recording", path, lastFileErrorText());
    }
    ~RecInput() { platform::closeDescriptor(descriptor_); }
    RecInput(const RecInput&) = delete;
    RecInput& operator=(const RecInput&) = delete;

    // Bytes read into `piece`, 0 at the end.
    std::size_t read(std::vector<unsigned char>& piece) {
        for (;;) {
            if (stopped()) throw ConversionInterrupted{};
            errno = 0;
            const long count = platform::readSome(descriptor_, piece.data(), piece.size());
            if (count >= 0) return static_cast<std::size_t>(count);
            if (!platform::interruptedBySignal())
                throw ToolError("read recording", path_, lastFileErrorText());
        }
    }

private:
    bool stopped() const { return stop_ && stop_(); }

    std::string path_;
    const StopRequest& stop_;
    int descriptor_ = -1;
};

ReadEnd readRec(const std::string& path, const MessageHandler& handler, const StopRequest& stop) {
    RecInput in(path, stop);
    formats::MessageFramer framer;
    std::vector<unsigned char> piece(64 * 1024);
    while (std::size_t count = in.read(piece)) framer.feed(piece.data(), count, handler);
    ReadEnd end;
    if (framer.bytesHeld() > 0) {
        end.damaged = true;
        end.problem = std::to_string(framer.bytesHeld()) +
                      (framer.desynchronised() ? " bytes from one that is no record type"
                                               : " bytes of a message cut short") +
                      " were left out";
    }
    return end;
}

ReadEnd readMcap(const std::string& path, const MessageHandler& handler, const StopRequest& stop) {
    formats::RawReplaySummary summary = formats::replayRawFile(path, [&](std::string_view message) {
        if (stop && stop()) throw ConversionInterrupted{};
        handler(reinterpret_cast<const unsigned char*>(message.data()), message.size());
    });
    ReadEnd end;
    if (summary.truncated) {
        end.damaged = true;
        end.problem = "the file is cut off; every whole chunk was converted";
    }
    return end;
}

class RecOutput : public MessageOutput {
public:
    explicit RecOutput(const std::string& path) : path_(path) {
        errno = 0;
        out_.open(path, std::ios::binary | std::ios::trunc);
        if (!out_) throw ToolError("open recording", path, lastFileErrorText());
    }
    void message(const unsigned char* bytes, std::size_t length) override {
        out_.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
    }
    void close() override {
        out_.close();
        if (!out_) throw ToolError("write recording", path_, lastFileErrorText());
    }

private:
    std::string path_;
    std::ofstream out_;
};

class McapOutput : public MessageOutput {
public:
    McapOutput(const std::string& path, const formats::RecordingOptions& options)
        : recording_(path, options) {}
    void message(const unsigned char* bytes, std::size_t length) override {
        recording_.message(bytes, length);
    }
    void close() override { recording_.close(); }

private:
    formats::McapRecording recording_;
};

}  // namespace

ReadEnd readRecording(const std::string& path, RecordingKind kind, const MessageHandler& handler,
                      const StopRequest& stop) {
    return kind == RecordingKind::mcap ? readMcap(path, handler, stop)
                                       : readRec(path, handler, stop);
}

std::unique_ptr<MessageOutput> recOutput(const std::string& path) {
    return std::make_unique<RecOutput>(path);
}

std::unique_ptr<MessageOutput> mcapOutput(const std::string& path,
                                          const formats::RecordingOptions& options) {
    return std::make_unique<McapOutput>(path, options);
}

}  // namespace wenlox::tools
