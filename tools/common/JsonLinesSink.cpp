#include "JsonLinesSink.h"

#include "RecordJson.h"

namespace wenlox::tools {

std::string recordAsJson(const SimData& record) {
    std::string text;
    appendRecordJson(text, record);
    return text;
}

void JsonLinesSink::connectionStarted(int connectionNumber) {
    connectionMember_ = "\"connection\":" + std::to_string(connectionNumber);
}

void JsonLinesSink::record(const SimData& record, const MessageBytes&) {
    line_.clear();
    if (!appendRecordJson(line_, record, connectionMember_)) return;
    line_ += '\n';
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

}  // namespace wenlox::tools
