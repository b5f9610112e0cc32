// wenlox-convert: converts a recording between .rec and .mcap.
#include <iostream>

#include "ConvertCommand.h"
#include "tools/common/CommandLine.h"

int main(int argc, char** argv) {
    wenlox::tools::ConvertOptions options;
    if (std::optional<int> exitStatus =
            wenlox::tools::parseConvertCommandLine(argc, argv, options, std::cout, std::cerr))
        return *exitStatus;
    return wenlox::tools::runConvert(options, std::cout, std::cerr,
                                     wenlox::tools::stopOnInterrupt());
}
