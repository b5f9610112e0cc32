// Prints the summary of every connection at its end, and how its stream stopped.
#ifndef WENLOX_TOOLS_RECV_SUMMARYPRINTER_H
#define WENLOX_TOOLS_RECV_SUMMARYPRINTER_H

#include <ostream>
#include <string>

#include "RecordSink.h"

class SummaryPrinter : public RecordSink {
public:
    explicit SummaryPrinter(std::ostream& out) : out(out) {}

    void record(const SimData&) override {}
    void connectionEnded(const ConnectionSummary& summary) override;

private:
    std::ostream& out;
};

// The lines of a summary, each ending in a newline.
std::string summaryText(const ConnectionSummary& summary);
// How the stream stopped, as one phrase ("the sender closed the connection", ...).
std::string streamEndText(const ConnectionSummary& summary);

#endif
