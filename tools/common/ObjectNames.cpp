#include "ObjectNames.h"

#include "TextEscape.h"

namespace wenlox::tools {

void ObjectNames::clear() {
    for (std::optional<std::string>& name : names_) name.reset();
}

void ObjectNames::learn(const ObjectInitializationData& object) {
    names_[object.objectIndex] = escapedText(fieldBytes(object.objectName));
}

const std::optional<std::string>& ObjectNames::escapedName(uint8_t index) const {
    return names_[index];
}

std::string ObjectNames::label(uint8_t index) const {
    std::string text = "#" + std::to_string(index);
    if (names_[index]) text += " \"" + *names_[index] + "\"";
    return text;
}

}  // namespace wenlox::tools
