// One run as the publisher knows it: its names, its numbering and what it lost.
#ifndef WENLOX_TOOLS_PUBLISH_PUBLISHEDRUN_H
#define WENLOX_TOOLS_PUBLISH_PUBLISHEDRUN_H

#include <chrono>
#include <cstdint>
#include <string>

#include "PublishQueue.h"
#include "StateMessages.h"
#include "tools/common/StreamDecoder.h"

namespace wenlox::tools::publish {

struct PublishedRun {
    int connectionNumber = 0;
    std::chrono::system_clock::time_point start;
    // Set on the publishing thread once the servers took the run's first message.
    std::string site;
    std::string id;
    int64_t nextSequence = 1;
    int64_t recordBatches = 0;  // record messages the servers took
    int64_t recordsPublished = 0;
    int64_t bytesPublished = 0;
    // Written under the queue's lock by the receive thread.
    QueueLoss lost;
    // The publishing thread's reading of the run, for the state messages.
    StreamDecoder decoder;
    StateMessages state;
};

}  // namespace wenlox::tools::publish

#endif
