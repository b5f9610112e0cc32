#include "RunSinks.h"

#include "tools/common/CsvSink.h"
#include "tools/common/JsonLinesSink.h"
#include "tools/common/TextSink.h"

namespace wenlox::tools {

std::unique_ptr<RecordSink> formatSink(OutputFormat format, std::ostream& out, bool csvHeader) {
    switch (format) {
    case OutputFormat::text:
        return std::make_unique<TextSink>(out);
    case OutputFormat::jsonl:
        return std::make_unique<JsonLinesSink>(out);
    case OutputFormat::csv:
        return std::make_unique<CsvSink>(out, csvHeader);
    case OutputFormat::none:
        return nullptr;
    }
    return nullptr;
}

void RunSinks::flush() {
    sinks_.flush();
    for (auto& stream : streams_) stream->flush();
}

std::ostream& RunSinks::addStream(std::unique_ptr<std::ostream> stream) {
    streams_.push_back(std::move(stream));
    return *streams_.back();
}

}  // namespace wenlox::tools
