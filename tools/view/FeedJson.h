// The feed's JSON text messages. Every message is one object with a "type";
// numbers that are not finite travel as null, every text as valid UTF-8.
#ifndef WENLOX_TOOLS_VIEW_FEEDJSON_H
#define WENLOX_TOOLS_VIEW_FEEDJSON_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/outlets/FeedEvents.h"

namespace wenlox::tools::view {

// Bumped whenever a message changes shape in a way an older page cannot read.
constexpr int kFeedVersion = 1;

enum class FeedMode { live, replay };

// `instance` names this server's run of the program: a page that reconnects
// to a different one starts afresh instead of waiting for known frame numbers.
// `meshFolder` says whether the server was given a folder of meshes at all, so that the
// page tells an object whose mesh was never looked for from one whose mesh is missing.
std::string helloMessage(FeedMode mode, const std::string& instance, bool meshFolder = true);

// `meshUrls` maps an object index to the URL of its mesh, where one is served.
// `run` numbers the runs this server has sent, from 1: a page that reconnects
// tells its own run from the next one by it, and every other message of the
// run names it too, since runs of several connections go on side by side.
// `held` lists the runs the server holds now; a run missing from it is over,
// which a page learns even where a busy browser lost the run's own messages.
// Where no run is named (0), the message is of the one run the feed shows.
std::string initMessage(const std::optional<SimulationInfo>& simulation,
                        const std::map<int, ObjectInfo>& objects,
                        const std::map<int, std::string>& meshUrls, uint64_t run = 1,
                        const std::vector<uint64_t>& held = {});

// Sent to a late browser whose history no longer reaches back to the run's
// first frame: the number and time of that first frame. Frame numbers count
// each run's frames from 0.
std::string historyMessage(uint64_t firstSequence, int32_t firstTime, uint64_t run = 0);

std::string frameMessage(uint64_t sequence, int32_t time,
                         const std::vector<CoordinateSample>& samples, uint64_t run = 0);

// The server let go of `run` (0: of everything before), with what it still holds.
std::string resetMessage(uint64_t run = 0, const std::vector<uint64_t>& held = {});

std::string endMessage(uint64_t records, uint64_t run = 0);

}  // namespace wenlox::tools::view

#endif
