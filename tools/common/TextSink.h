// One line per record, for a person.
#ifndef WENLOX_TOOLS_COMMON_TEXTSINK_H
#define WENLOX_TOOLS_COMMON_TEXTSINK_H

#include <ostream>

#include "NamingSink.h"

namespace wenlox::tools {

class TextSink : public NamingSink {
public:
    explicit TextSink(std::ostream& out) : out_(out) {}

private:
    void simulation(const SimInitializationData& record) override;
    void object(const ObjectInitializationData& record) override;
    void coordinate(const CoordinateData& record) override;

    std::ostream& out_;
};

}  // namespace wenlox::tools

#endif
