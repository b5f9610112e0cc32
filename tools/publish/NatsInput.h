// Reading runs back from the streams: a run replayed (or followed live) into the sinks
// as if it arrived over one connection, and the list of the runs the streams hold.
#ifndef WENLOX_TOOLS_PUBLISH_NATSINPUT_H
#define WENLOX_TOOLS_PUBLISH_NATSINPUT_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "NatsLink.h"
#include "tools/common/FileReceiver.h"

namespace wenlox::tools::publish {

bool isNatsUrl(const std::string& text);

struct RunListing {
    std::string site;
    std::string run;
    std::string simulationName;
    std::string start;
    int64_t records = 0;
    std::string state;  // live, ended or cut
};

// Every run the state stream knows, oldest first. Throws ToolError.
std::vector<RunListing> listRuns(NatsLink& link);
void printRuns(const std::vector<RunListing>& runs, std::ostream& out);

// Replays `run` ("latest": the newest) from its first record: to the end of what the
// stream holds now, or with `follow` on live until the run's end. Throws ToolError.
ConnectionSummary receiveNatsRun(NatsLink& link, const std::string& url, const std::string& run,
                                 bool follow, RecordSink& sinks, const StopRequest& stopRequested);

}  // namespace wenlox::tools::publish

#endif
