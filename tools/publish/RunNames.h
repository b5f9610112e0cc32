// The names a published run goes by: its site, its id and the subjects of its messages.
//
// A subject token may not hold `.`, `*`, `>` or white space, and servers differ on what
// else they take, so tokens keep to [A-Za-z0-9_-]; the real names travel in the bodies.
#ifndef WENLOX_TOOLS_PUBLISH_RUNNAMES_H
#define WENLOX_TOOLS_PUBLISH_RUNNAMES_H

#include <chrono>
#include <optional>
#include <string>

namespace wenlox::tools::publish {

// Every character outside [A-Za-z0-9_-] becomes `_`; an empty name becomes "site".
std::string subjectToken(const std::string& name);

// "SITE-YYYYMMDDTHHMMSSZ-N", the time in UTC.
std::string runId(const std::string& site, std::chrono::system_clock::time_point start, int n);

// The site of a run id, or nothing for a text that is no run id.
std::optional<std::string> siteOfRun(const std::string& run);

// The time as "YYYY-MM-DDTHH:MM:SSZ".
std::string isoTime(std::chrono::system_clock::time_point time);

enum class Channel { records, simulation, objects, frame, status };

// "wenlox.v1.SITE.RUN.CHANNEL"; RUN may be `*` for a pattern.
std::string subject(const std::string& site, const std::string& run, Channel channel);
const char* channelName(Channel channel);

const char* const kRecordsStream = "WENLOX_RECORDS";
const char* const kStateStream = "WENLOX_STATE";

}  // namespace wenlox::tools::publish

#endif
