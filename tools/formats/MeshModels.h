// The meshes that object records name, as the bytes a scene entity embeds. Only the files
// the live view would serve are read: a .gltf, .glb, .obj or .stl inside the mesh folder
// (see MeshCatalog), and none larger than a bound, so that one name cannot blow up every
// scene message.
#ifndef WENLOX_TOOLS_FORMATS_MESHMODELS_H
#define WENLOX_TOOLS_FORMATS_MESHMODELS_H

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tools/web/MeshCatalog.h"

namespace wenlox::tools::formats {

struct MeshModel {
    std::string mediaType;  // model/gltf-binary, model/gltf+json, model/obj or model/stl
    std::string base64Data;
};

class MeshModels {
public:
    static constexpr std::uintmax_t kMaxMeshBytes = 32u << 20;

    // An empty folder embeds nothing. Throws std::runtime_error when a given folder does not
    // exist.
    explicit MeshModels(const std::filesystem::path& meshDir);

    // The mesh named by an object record, or nothing: no folder, a name outside the
    // rules, an unreadable or an oversized file. Read once per name.
    const std::optional<MeshModel>& find(const std::string& meshName);

private:
    std::optional<MeshModel> load(const std::string& meshName);

    web::MeshCatalog catalog_;
    bool enabled_;
    std::map<std::string, std::optional<MeshModel>> loaded_;
};

}  // namespace wenlox::tools::formats

#endif
