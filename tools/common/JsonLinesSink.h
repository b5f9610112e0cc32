// One JSON object per record: first the number of the connection it came over, then the
// record's fields as RecordJson.h writes them.
#ifndef WENLOX_TOOLS_COMMON_JSONLINESSINK_H
#define WENLOX_TOOLS_COMMON_JSONLINESSINK_H

#include <ostream>
#include <string>

#include "RecordSink.h"

namespace wenlox::tools {

class JsonLinesSink : public RecordSink {
public:
    explicit JsonLinesSink(std::ostream& out) : out_(out) {}

    void connectionStarted(int connectionNumber) override;
    void record(const SimData& record, const MessageBytes& message) override;

private:
    std::ostream& out_;
    std::string connectionMember_ = "\"connection\":1";
    std::string line_;  // kept, so that a line costs no allocation
};

// The JSON text of one record (no newline), without the connection; empty for a record
// of no known type.
std::string recordAsJson(const SimData& record);

}  // namespace wenlox::tools

#endif
