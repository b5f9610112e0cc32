// One line per record, for a person.
#ifndef WENLOX_TOOLS_COMMON_TEXTSINK_H
#define WENLOX_TOOLS_COMMON_TEXTSINK_H

#include <ostream>

#include "ObjectNames.h"
#include "RecordSink.h"

namespace wenlox::tools {

class TextSink : public RecordSink {
public:
    explicit TextSink(std::ostream& out) : out_(out) {}

    void connectionStarted(int connectionNumber) override;
    void record(const SimData& record) override;

private:
    void simulation(const SimInitializationData& record);
    void object(const ObjectInitializationData& record);
    void coordinate(const CoordinateData& record);

    std::ostream& out_;
    ObjectNames names_;
};

}  // namespace wenlox::tools

#endif
