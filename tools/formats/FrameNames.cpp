#include "FrameNames.h"

namespace wenlox::tools::formats {

void FrameNames::clear() {
    for (auto& name : byIndex_) name.reset();
    taken_.clear();
}

const std::string& FrameNames::assign(uint8_t index, std::string_view objectName) {
    if (byIndex_[index]) taken_.erase(*byIndex_[index]);
    std::string name(objectName);
    const std::string suffix = "#" + std::to_string(index);
    if (name.empty()) name = suffix;
    while (name == kWorldFrame || taken_.count(name)) name += suffix;
    taken_.insert(name);
    byIndex_[index] = name;
    return *byIndex_[index];
}

}  // namespace wenlox::tools::formats
