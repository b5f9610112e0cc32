#include "RunNames.h"

#include <ctime>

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
    auto digits = [&run](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i)
            if (i >= run.size() || run[i] < '0' || run[i] > '9') return false;
        return true;
    };
    const std::size_t lastDash = run.rfind('-');
    // "-YYYYMMDDTHHMMSSZ" stands before the last dash.
    const std::size_t stampLength = 17;
    if (lastDash == std::string::npos || lastDash + 1 == run.size() ||
        !digits(lastDash + 1, run.size() - lastDash - 1) || lastDash < stampLength + 1)
        return std::nullopt;
    const std::size_t stamp = lastDash - stampLength;
    if (run[stamp] != '-' || !digits(stamp + 1, 8) || run[stamp + 9] != 'T' ||
        !digits(stamp + 10, 6) || run[stamp + 16] != 'Z')
        return std::nullopt;
    std::string site = run.substr(0, stamp);
    if (site.empty() || subjectToken(site) != site) return std::nullopt;
    return site;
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
