// A sink that shows records with the names of their objects: it learns each connection's
// names from its object records (an object record itself already sees its own name) and
// hands every record to the hook of its type.
#ifndef WENLOX_TOOLS_COMMON_NAMINGSINK_H
#define WENLOX_TOOLS_COMMON_NAMINGSINK_H

#include "ObjectNames.h"
#include "RecordSink.h"

namespace wenlox::tools {

class NamingSink : public RecordSink {
public:
    void connectionStarted(int connectionNumber) override;
    void record(const SimData& record, const MessageBytes& message) override;

protected:
    const ObjectNames& names() const { return names_; }

    virtual void started(int connectionNumber) { (void)connectionNumber; }
    virtual void simulation(const SimInitializationData& record) { (void)record; }
    virtual void object(const ObjectInitializationData& record) { (void)record; }
    virtual void coordinate(const CoordinateData& record) { (void)record; }

private:
    ObjectNames names_;
};

}  // namespace wenlox::tools

#endif
