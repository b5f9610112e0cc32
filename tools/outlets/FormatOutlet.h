// --format: the records printed as text, jsonl or csv on standard output.
#ifndef WENLOX_TOOLS_OUTLETS_FORMATOUTLET_H
#define WENLOX_TOOLS_OUTLETS_FORMATOUTLET_H

#include <memory>
#include <ostream>

#include "Outlet.h"

namespace wenlox::tools {

enum class OutputFormat { text, jsonl, csv, none };

// The sink that prints records in `format` on `out`; null for none. `csvHeader` says
// whether a csv sink writes its own header.
std::unique_ptr<RecordSink> formatSink(OutputFormat format, std::ostream& out,
                                       bool csvHeader = true);

// Reads the format from `format` when started. From the network, runs side by side share
// one csv header, printed at the start.
class FormatOutlet : public Outlet {
public:
    explicit FormatOutlet(const OutputFormat& format) : format_(format) {}

    void start(const OutletStart& start) override;
    std::unique_ptr<RecordSink> sinkForRun(const RunContext& run) override;

private:
    const OutputFormat& format_;
    bool fromFile_ = false;
};

}  // namespace wenlox::tools

#endif
