// Prints the summary of every connection at its end, and how its stream stopped.
#ifndef WENLOX_TOOLS_COMMON_SUMMARYPRINTER_H
#define WENLOX_TOOLS_COMMON_SUMMARYPRINTER_H

#include <ostream>
#include <string>

#include "RecordSink.h"

namespace wenlox::tools {

class SummaryPrinter : public RecordSink {
public:
    explicit SummaryPrinter(std::ostream& out) : out_(out) {}

    void record(const SimData&, const MessageBytes&) override {}
    void connectionEnded(const ConnectionSummary& summary) override;

private:
    std::ostream& out_;
};

// The lines of a summary, each ending in a newline.
std::string summaryText(const ConnectionSummary& summary);
// How the stream stopped, as one phrase ("the sender closed the connection", ...).
std::string streamEndText(const ConnectionSummary& summary);

}  // namespace wenlox::tools

#endif
