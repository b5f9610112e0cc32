// The view's names for what the receive thread hands to the live outlets
// (tools/outlets/FeedEvents.h).
#ifndef WENLOX_TOOLS_VIEW_FEEDEVENTS_H
#define WENLOX_TOOLS_VIEW_FEEDEVENTS_H

#include "tools/outlets/FeedEvents.h"

namespace wenlox::tools::view {

using tools::connectionOf;
using tools::CoordinateSample;
using tools::eventFromRecord;
using tools::FeedEvent;
using tools::ObjectInfo;
using tools::RunEnded;
using tools::RunStarted;
using tools::sampleFromRecord;
using tools::SimulationInfo;
using tools::SourceState;

}  // namespace wenlox::tools::view

#endif
