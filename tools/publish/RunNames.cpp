#include "RunNames.h"

#include <ctime>
#include <regex>

namespace wenlox::tools::publish {

namespace {

bool tokenCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

std::tm utc(std::chrono::system_clock::time_point time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return parts;
}

std::string formatted(std::chrono::system_clock::time_point time, const char* format) {
    std::tm parts = utc(time);
    char text[32];
    std::size_t length = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, length);
}

}  // namespace

std::string subjectToken(const std::string& name) {
    std::string token = name;
    for (char& c : token)
        if (!tokenCharacter(c)) c = '_';
    return token.empty() ? "site" : token;
}

std::string runId(const std::string& site, std::chrono::system_clock::time_point start, int n) {
    return site + "-" + formatted(start, "%Y%m%dT%H%M%SZ") + "-" + std::to_string(n);
}

std::optional<std::string> siteOfRun(const std::string& run) {
    static const std::regex pattern("^([A-Za-z0-9_-]+)-[0-9]{8}T[0-9]{6}Z-[0-9]+$");
    std::smatch match;
    if (!std::regex_match(run, match, pattern)) return std::nullopt;
    return match[1].str();
}

std::string isoTime(std::chrono::system_clock::time_point time) {
    return formatted(time, "%Y-%m-%dT%H:%M:%SZ");
}

const char* channelName(Channel channel) {
    switch (channel) {
    case Channel::records:
        return "records";
    case Channel::simulation:
        return "simulation";
    case Channel::objects:
        return "objects";
    case Channel::frame:
        return "frame";
    case Channel::status:
        return "status";
    }
    return "";
}

std::string subject(const std::string& site, const std::string& run, Channel channel) {
    return "wenlox.v1." + site + "." + run + "." + channelName(channel);
}

}  // namespace wenlox::tools::publish
