// The coordinate records as rows under one header line.
//
// The connection number is the first column, so that the rows of several runs stay
// apart in one file; objectName is the name learnt from the connection's object records
// (escaped as in the text format, quoted when it holds a comma or a quote).
#ifndef WENLOX_TOOLS_COMMON_CSVSINK_H
#define WENLOX_TOOLS_COMMON_CSVSINK_H

#include <ostream>

#include "ObjectNames.h"
#include "RecordSink.h"

namespace wenlox::tools {

class CsvSink : public RecordSink {
public:
    explicit CsvSink(std::ostream& out) : out_(out) {}

    void connectionStarted(int connectionNumber) override;
    void record(const SimData& record) override;

    static const char* header();

private:
    void row(const CoordinateData& record);

    std::ostream& out_;
    ObjectNames names_;
    int connection_ = 0;
    bool headerWritten_ = false;
};

}  // namespace wenlox::tools

#endif
