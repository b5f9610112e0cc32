// The records a view test feeds in (tests/support/RecordBuilders.h), and each as the event
// the view's inbox carries.
#ifndef WENLOX_TESTS_VIEW_RECORDBUILDERS_H
#define WENLOX_TESTS_VIEW_RECORDBUILDERS_H

#include "tests/support/RecordBuilders.h"
#include "tools/outlets/FeedEvents.h"

namespace wenlox::test {

template <class Record>
tools::FeedEvent eventOf(const Record& record) {
    tools::FeedEvent event;
    tools::eventFromRecord(record, &event);
    return event;
}

}  // namespace wenlox::test

#endif
