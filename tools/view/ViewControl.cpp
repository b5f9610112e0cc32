#include "ViewControl.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace wenlox::tools::view {

const char* const kLiveControlNotice =
    "this feed is live: it cannot be paused or sought from the page";

namespace {

std::optional<ViewControl::Action> actionNamed(const std::string& name) {
    if (name == "pause") return ViewControl::Action::pause;
    if (name == "play") return ViewControl::Action::play;
    if (name == "seek") return ViewControl::Action::seek;
    return std::nullopt;
}

std::optional<int32_t> seekTime(const nlohmann::json& message) {
    auto time = message.find("time");
    if (time == message.end() || !time->is_number_integer()) return std::nullopt;
    if (time->is_number_unsigned()) {
        auto value = time->get<uint64_t>();
        if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
        return static_cast<int32_t>(value);
    }
    auto value = time->get<int64_t>();
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace

std::optional<ViewControl> parseViewControl(std::string_view text) {
    if (text.size() > kMaxControlBytes) return std::nullopt;
    nlohmann::json message = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!message.is_object()) return std::nullopt;
    auto type = message.find("type");
    auto action = message.find("action");
    if (type == message.end() || *type != "control") return std::nullopt;
    if (action == message.end() || !action->is_string()) return std::nullopt;
    std::optional<ViewControl::Action> named = actionNamed(action->get<std::string>());
    if (!named) return std::nullopt;
    ViewControl control;
    control.action = *named;
    const std::size_t expectedFields = *named == ViewControl::Action::seek ? 3 : 2;
    if (message.size() != expectedFields) return std::nullopt;
    if (*named != ViewControl::Action::seek) return control;
    std::optional<int32_t> time = seekTime(message);
    if (!time) return std::nullopt;
    control.time = *time;
    return control;
}

std::string sourceMessage(const SourceState& state) {
    return nlohmann::json{{"type", "source"},
                          {"paused", state.paused},
                          {"start", state.start},
                          {"end", state.end},
                          {"rewinds", state.rewinds}}
        .dump();
}

std::string noticeMessage(const std::string& text) {
    return nlohmann::json{{"type", "notice"}, {"text", text}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace wenlox::tools::view
