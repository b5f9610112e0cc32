// The model-file reader over arbitrary text. CSV tables resolve against a
// folder of small fixture tables, so the table reader is reached too.
//
// What must hold: no crash, and a clear outcome: a model, or an error that
// names the file. A model that is read holds what the engine relies on.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "FuzzCheck.h"
#include "tools/common/ToolError.h"
#include "tools/sim/ModelFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    wenlox::host::Model model;
    try {
        model = wenlox::tools::sim::parseModel(text, "fuzz.json", WENLOX_MODEL_TABLES_DIR);
    } catch (const wenlox::tools::ToolError& error) {
        FUZZ_CHECK(std::string(error.what()).find("fuzz.json") != std::string::npos,
                   "an error does not name the model file");
        return 0;
    }
    for (const wenlox::host::Block& block : model.blocks) {
        for (const wenlox::host::Source& source : block.inputs) {
            if (source.kind != wenlox::host::Source::Kind::Table) continue;
            FUZZ_CHECK(!source.times.empty() && source.times.size() == source.values.size(),
                       "a table source without matching times and values");
            for (size_t i = 1; i < source.times.size(); ++i)
                FUZZ_CHECK(source.times[i - 1] <= source.times[i], "table times not ascending");
            (void)source.at(source.times.back() + 1.0);
        }
    }
    return 0;
}
