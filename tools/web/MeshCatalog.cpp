#include "MeshCatalog.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>

#include "RequestPath.h"
#include "tools/common/ToolError.h"

namespace wenlox::tools::web {

namespace {

std::string lowerCaseExtension(const std::string& name) {
    std::string extension = std::filesystem::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool hasMeshExtension(const std::string& name) {
    std::string extension = lowerCaseExtension(name);
    return extension == ".gltf" || extension == ".glb" || extension == ".obj" ||
           extension == ".stl";
}

// The directory part of a '/'-separated relative path, with its slash.
std::string folderOf(const std::string& relative) {
    std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
}

}  // namespace

MeshCatalog::MeshCatalog(const std::filesystem::path& directory) {
    if (directory.empty()) return;
    std::error_code error;
    root_ = std::filesystem::canonical(directory, error);
    if (error || !std::filesystem::is_directory(root_))
        throw ToolError("use --mesh-dir", directory.string(),
                        "mesh folder " + directory.string() + " is not a folder");
}

std::optional<std::string> MeshCatalog::publish(const std::string& meshName, Owner owner) {
    if (root_.empty() || !hasMeshExtension(meshName)) return std::nullopt;
    std::optional<std::filesystem::path> file = resolveInside(root_, meshName);
    if (!file) return std::nullopt;
    published_[meshName].insert(owner);
    if (lowerCaseExtension(meshName) == ".gltf") publishGltfResources(*file, meshName, owner);
    return std::string(kUrlPrefix) + encodePath(meshName);
}

void MeshCatalog::release(Owner owner) {
    for (auto it = published_.begin(); it != published_.end();) {
        it->second.erase(owner);
        it = it->second.empty() ? published_.erase(it) : std::next(it);
    }
}

void MeshCatalog::publishGltfResources(const std::filesystem::path& gltf,
                                       const std::string& relative, Owner owner) {
    std::ifstream in(gltf, std::ios::binary);
    nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return;
    for (const char* list : {"buffers", "images"}) {
        auto entries = document.find(list);
        if (entries == document.end() || !entries->is_array()) continue;
        for (const auto& entry : *entries) {
            auto uri = entry.find("uri");
            if (uri == entry.end() || !uri->is_string()) continue;
            const std::string& text = uri->get_ref<const std::string&>();
            if (text.rfind("data:", 0) == 0) continue;
            // A glTF URI is a relative URI reference: decode it as the loader
            // will, then hold it to the same rules as a mesh name.
            std::optional<std::string> decoded = decodeTargetPath(text);
            if (!decoded) continue;
            std::string resource = folderOf(relative) + *decoded;
            if (resolveInside(root_, resource)) published_[resource].insert(owner);
        }
    }
}

std::optional<std::filesystem::path> MeshCatalog::find(const std::string& relative) const {
    if (root_.empty() || published_.count(relative) == 0) return std::nullopt;
    // Resolved again: the folder may have changed since the name was published.
    return resolveInside(root_, relative);
}

}  // namespace wenlox::tools::web
