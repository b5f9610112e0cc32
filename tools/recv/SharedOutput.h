// The tool's output streams, shared by the threads of the connections served side by
// side: whatever a connection writes reaches them in whole lines, one writer at a time,
// so that the lines of two simulations never mix inside a line.
#ifndef WENLOX_TOOLS_RECV_SHAREDOUTPUT_H
#define WENLOX_TOOLS_RECV_SHAREDOUTPUT_H

#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace wenlox::tools {

class SharedOutput {
public:
    // `severalRuns`: more than one simulation may be received at a time, so every text line
    // of a tagged stream carries its tag, from the run's first line on (a run can then be
    // picked out whole, with grep '^\[1\] '); otherwise no line does.
    SharedOutput(std::ostream& out, std::ostream& status, bool severalRuns = false)
        : out_(out), status_(status), severalRuns_(severalRuns) {}

    // Whole lines (or any text that must stay together) to standard output or to the
    // status stream, flushed at once when it is the status stream.
    void writeOut(const std::string& text);
    void writeStatus(const std::string& text);
    void flushOut();

    // Simulations being received at this moment.
    void runStarted();
    void runEnded();
    int liveRuns() const;

    std::ostream& out() { return out_; }
    std::ostream& status() { return status_; }

private:
    friend class ConnectionStreamBuffer;
    void writeLines(std::ostream& target, const std::string& text, const std::string& tag);

    mutable std::mutex mutex_;
    std::ostream& out_;
    std::ostream& status_;
    const bool severalRuns_;
    int liveRuns_ = 0;
};

// A stream of one connection over one of the shared streams. Text reaches the shared
// stream in whole lines: status lines as each is complete, standard output's in blocks
// and at every flush (which the connection does before each wait); a line without its
// newline waits for it, or for the stream's end. With a tag, every line is prefixed with
// it where several runs can be live.
class ConnectionStream : public std::ostream {
public:
    enum class Target { out, status };

    ConnectionStream(SharedOutput& shared, Target target, std::string tag = std::string());
    ~ConnectionStream() override;

private:
    std::unique_ptr<std::streambuf> buffer_;
};

// The tag of a connection's text lines: "[3] ".
std::string connectionTag(int connectionNumber);

}  // namespace wenlox::tools

#endif
