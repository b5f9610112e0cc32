#include "FormatOutlet.h"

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

void FormatOutlet::start(const OutletStart& start) {
    fromFile_ = start.fromFile;
    if (!fromFile_ && format_ == OutputFormat::csv) *start.out << CsvSink::header() << '\n';
}

std::unique_ptr<RecordSink> FormatOutlet::sinkForRun(const RunContext& run) {
    return formatSink(format_, *run.records, fromFile_);
}

}  // namespace wenlox::tools
