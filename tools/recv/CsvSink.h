// The coordinate records as rows under one header line.
//
// The connection number is the first column, so that the rows of several runs stay
// apart in one file; objectName is the name learnt from the connection's object records
// (escaped as in the text format, quoted when it holds a comma or a quote).
#ifndef WENLOX_TOOLS_RECV_CSVSINK_H
#define WENLOX_TOOLS_RECV_CSVSINK_H

#include <ostream>

#include "ObjectNames.h"
#include "RecordSink.h"

class CsvSink : public RecordSink {
public:
    explicit CsvSink(std::ostream& out) : out(out) {}

    void connectionStarted(int connectionNumber) override;
    void record(const SimData& record) override;

    static const char* header();

private:
    void row(const CoordinateData& record);

    std::ostream& out;
    ObjectNames names;
    int connection = 0;
    bool headerWritten = false;
};

#endif
