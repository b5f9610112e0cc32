// The frame of each object of a run, named by the object's name.
//
// A frame name must be unique in a run and must not be the world frame's, or a viewer
// would merge two objects into one frame. So an object keeps its name as its frame when
// that name is free; an empty name, the world frame's name, or a name an earlier object
// of the run already holds becomes NAME#INDEX (#INDEX alone for an empty name), with
// further #INDEX suffixes in the rare case that this too is taken. Names are given in the
// order objects are announced, so a published frame never changes its name.
#ifndef WENLOX_TOOLS_FORMATS_FRAMENAMES_H
#define WENLOX_TOOLS_FORMATS_FRAMENAMES_H

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace wenlox::tools::formats {

constexpr std::string_view kWorldFrame = "world";

class FrameNames {
public:
    void clear();

    // Names the frame of object `index` (announcing an index again renames it) and
    // returns the name. `objectName` is UTF-8.
    const std::string& assign(uint8_t index, std::string_view objectName);

    // The frame of an announced object.
    const std::optional<std::string>& frameOf(uint8_t index) const { return byIndex_[index]; }

private:
    std::array<std::optional<std::string>, 256> byIndex_;
    std::set<std::string, std::less<>> taken_;
};

}  // namespace wenlox::tools::formats

#endif
