#include "TextSink.h"

#include <string>
#include <string_view>
#include <type_traits>

#include "NumberText.h"
#include "TextEscape.h"

namespace wenlox::tools {

namespace {

template <std::size_t N>
std::string quotedField(const char (&field)[N]) {
    std::string text = "\"" + escapedText(fieldBytes(field)) + "\"";
    // The reader must not take a name cut at the field's width for the whole name.
    if (!hasTerminator(field)) text += "(unterminated)";
    return text;
}

template <class Number, std::size_t N>
std::string listText(const Number (&numbers)[N]) {
    std::string text = "[";
    for (std::size_t i = 0; i < N; ++i) {
        if (i) text += ' ';
        if constexpr (std::is_floating_point_v<Number>) {
            text += floatText(numbers[i]);
        } else {
            text += std::to_string(numbers[i]);
        }
    }
    return text + "]";
}

}  // namespace

void TextSink::simulation(const SimInitializationData& record) {
    out_ << "simulation t=" << secondsText(record.time)
         << " name=" << quotedField(record.simulationName)
         << " duration=" << secondsText(record.duration)
         << " objects=" << static_cast<int>(record.objectCount) << '\n';
}

void TextSink::object(const ObjectInitializationData& record) {
    out_ << "object     t=" << secondsText(record.time) << " #"
         << static_cast<int>(record.objectIndex) << ' ' << quotedField(record.objectName)
         << " parent=" << (record.parentIndex == 255 ? "none" : names().label(record.parentIndex))
         << " mesh=" << quotedField(record.meshName) << " geometry=" << listText(record.geometry)
         << " rate=" << static_cast<int>(record.updateRate) << '\n';
}

void TextSink::coordinate(const CoordinateData& record) {
    out_ << "coordinate t=" << secondsText(record.time) << ' ' << names().label(record.objectIndex)
         << " values=" << listText(record.values) << " attributes=" << listText(record.attributes)
         << '\n';
}

}  // namespace wenlox::tools
