// The receive side of a live outlet (the view, the feed): each record of a
// connection copied into the inbox that the outlet's server thread reads.
#ifndef WENLOX_TOOLS_OUTLETS_RECORDHANDOVER_H
#define WENLOX_TOOLS_OUTLETS_RECORDHANDOVER_H

#include <atomic>

#include "RecordInbox.h"

class SimData;

namespace wenlox::tools {

class RecordHandOver {
public:
    explicit RecordHandOver(RecordInbox& inbox) : inbox_(inbox) {}

    // From any number of threads, each connection by its number; 0 stands for
    // the connection that started last (a caller of one run at a time). The
    // record is only read during the call.
    void connectionStarted(int connection);
    void record(const SimData& record, int connection);
    void connectionEnded(int connection);

private:
    int resolve(int connection) const;

    RecordInbox& inbox_;
    std::atomic<int> newestConnection_{0};
};

}  // namespace wenlox::tools

#endif
