// One JSON object per record: first the number of the connection it came over, then the
// record's field names in declared order.
//
// Texts are given byte for byte, every byte as the character of the same number, and the
// output is ASCII only: anything outside printable ASCII is written as a \u escape.
// Floats are written in their shortest round-trip form; NaN and infinities, which JSON
// cannot hold, are written as null.
#ifndef WENLOX_TOOLS_COMMON_JSONLINESSINK_H
#define WENLOX_TOOLS_COMMON_JSONLINESSINK_H

#include <ostream>
#include <string>

#include "RecordSink.h"

namespace wenlox::tools {

class JsonLinesSink : public RecordSink {
public:
    explicit JsonLinesSink(std::ostream& out) : out_(out) {}

    void connectionStarted(int connectionNumber) override { connection_ = connectionNumber; }
    void record(const SimData& record, const MessageBytes& message) override;

private:
    std::ostream& out_;
    int connection_ = 1;
};

// The JSON text of one record (no newline), without the connection; empty for a record
// of no known type.
std::string recordAsJson(const SimData& record);

}  // namespace wenlox::tools

#endif
