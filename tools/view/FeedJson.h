// The feed's JSON text messages. Every message is one object with a "type";
// numbers that are not finite travel as null, every text as valid UTF-8.
#ifndef WENLOX_TOOLS_VIEW_FEEDJSON_H
#define WENLOX_TOOLS_VIEW_FEEDJSON_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FeedEvents.h"

namespace wenlox::tools::view {

// Bumped whenever a message changes shape in a way an older page cannot read.
constexpr int kFeedVersion = 1;

enum class FeedMode { live, replay };

// `instance` names this server's run of the program: a page that reconnects
// to a different one starts afresh instead of waiting for known frame numbers.
std::string helloMessage(FeedMode mode, const std::string& instance);

// `meshUrls` maps an object index to the URL of its mesh, where one is served.
// `run` numbers the runs this server has sent, from 1: a page that reconnects
// tells its own run from the next one by it.
std::string initMessage(const std::optional<SimulationInfo>& simulation,
                        const std::map<int, ObjectInfo>& objects,
                        const std::map<int, std::string>& meshUrls, uint64_t run = 1);

// Sent to a late browser whose history no longer reaches back to the run's
// first frame: the number and time of that first frame.
std::string historyMessage(uint64_t firstSequence, int32_t firstTime);

std::string frameMessage(uint64_t sequence, int32_t time,
                         const std::vector<CoordinateSample>& samples);

std::string resetMessage();

std::string endMessage(uint64_t records);

}  // namespace wenlox::tools::view

#endif
