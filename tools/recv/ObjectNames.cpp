#include "ObjectNames.h"

#include "TextEscape.h"

void ObjectNames::clear() {
    for (std::optional<std::string>& name : names) name.reset();
}

void ObjectNames::learn(const ObjectInitializationData& object) {
    names[object.objectIndex] = escapedText(fieldBytes(object.objectName));
}

const std::optional<std::string>& ObjectNames::escapedName(uint8_t index) const {
    return names[index];
}

std::string ObjectNames::label(uint8_t index) const {
    std::string text = "#" + std::to_string(index);
    if (names[index]) text += " \"" + *names[index] + "\"";
    return text;
}
