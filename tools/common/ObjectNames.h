// The object names of one connection by index, learnt from its object records.
#ifndef WENLOX_TOOLS_COMMON_OBJECTNAMES_H
#define WENLOX_TOOLS_COMMON_OBJECTNAMES_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "records/Records.h"

namespace wenlox::tools {

class ObjectNames {
public:
    void clear();
    void learn(const ObjectInitializationData& object);

    // The escaped name (see escapedText), or empty while the index is unannounced.
    const std::optional<std::string>& escapedName(uint8_t index) const;

    // For a person: #2 "arm", or #2 alone while unannounced.
    std::string label(uint8_t index) const;

private:
    std::array<std::optional<std::string>, 256> names_;
};

}  // namespace wenlox::tools

#endif
