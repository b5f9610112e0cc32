// The coordinate records as rows under one header line.
//
// The connection number is the first column, so that the rows of several runs stay
// apart in one file; objectName is the name learnt from the connection's object records
// (escaped as in the text format, quoted when it holds a comma or a quote).
#ifndef WENLOX_TOOLS_COMMON_CSVSINK_H
#define WENLOX_TOOLS_COMMON_CSVSINK_H

#include <ostream>

#include "NamingSink.h"

namespace wenlox::tools {

class CsvSink : public NamingSink {
public:
    // Without `writeHeader` the rows go under a header written elsewhere (one per output,
    // when several connections' sinks share it).
    explicit CsvSink(std::ostream& out, bool writeHeader = true)
        : out_(out), headerWritten_(!writeHeader) {}

    static const char* header();

private:
    void started(int connectionNumber) override;
    void coordinate(const CoordinateData& record) override;

    std::ostream& out_;
    int connection_ = 0;
    bool headerWritten_;
};

}  // namespace wenlox::tools

#endif
