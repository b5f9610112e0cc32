// The view's names for the live outlets' inbox (tools/outlets/RecordInbox.h).
#ifndef WENLOX_TOOLS_VIEW_RECORDINBOX_H
#define WENLOX_TOOLS_VIEW_RECORDINBOX_H

#include "FeedEvents.h"
#include "tools/outlets/RecordInbox.h"

namespace wenlox::tools::view {

using tools::InboxBatch;
using tools::InboxBatches;
using tools::InboxDrops;
using tools::InboxLimits;
using tools::RecordInbox;

}  // namespace wenlox::tools::view

#endif
