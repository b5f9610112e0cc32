#include "MeshModels.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "Base64.h"

namespace wenlox::tools::formats {

namespace {

std::string mediaTypeFor(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".glb") return "model/gltf-binary";
    if (extension == ".gltf") return "model/gltf+json";
    if (extension == ".obj") return "model/obj";
    return "model/stl";
}

}  // namespace

MeshModels::MeshModels(const std::filesystem::path& meshDir)
    : catalog_(meshDir), enabled_(!meshDir.empty()) {}

const std::optional<MeshModel>& MeshModels::find(const std::string& meshName) {
    auto known = loaded_.find(meshName);
    if (known != loaded_.end()) return known->second;
    return loaded_.emplace(meshName, load(meshName)).first->second;
}

std::optional<MeshModel> MeshModels::load(const std::string& meshName) {
    if (!enabled_ || meshName.empty() || !catalog_.publish(meshName)) return std::nullopt;
    std::optional<std::filesystem::path> file = catalog_.find(meshName);
    std::error_code error;
    if (!file || std::filesystem::file_size(*file, error) > kMaxMeshBytes || error)
        return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return MeshModel{mediaTypeFor(*file), base64(bytes)};
}

}  // namespace wenlox::tools::formats
