// The records for the outlets that serve them live (--view, --foxglove): one inbox, which
// each of them reads on its own server's thread, and one sink per run that hands each
// record over once, made by the outlet that joined first.
#ifndef WENLOX_TOOLS_OUTLETS_LIVERECORDS_H
#define WENLOX_TOOLS_OUTLETS_LIVERECORDS_H

#include <memory>

#include "RecordInbox.h"

namespace wenlox::tools {

class LiveRecords {
public:
    struct Seat {
        std::shared_ptr<RecordInbox> inbox;
        RecordInbox::Reader reader = 0;
        bool handsOver = false;  // this outlet's sinks hand the records over, for all
    };

    // For an outlet that has started serving, before any run; from one thread.
    Seat join() {
        Seat seat{inbox_, 0, !joined_};
        if (joined_) seat.reader = inbox_->addReader();
        joined_ = true;
        return seat;
    }

private:
    std::shared_ptr<RecordInbox> inbox_ = std::make_shared<RecordInbox>();
    bool joined_ = false;
};

}  // namespace wenlox::tools

#endif
