// The mesh files that may be read, by the view's page and by the channels' scenes alike:
// only those that object records name, and the files a named .gltf refers to, all inside
// the mesh folder.
#ifndef WENLOX_TOOLS_WEB_MESHCATALOG_H
#define WENLOX_TOOLS_WEB_MESHCATALOG_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace wenlox::tools::web {

class MeshCatalog {
public:
    // URL prefix under which published meshes are served.
    static constexpr const char* kUrlPrefix = "/mesh/";

    // An empty `directory` serves nothing. Throws ToolError when a given
    // folder does not exist.
    explicit MeshCatalog(const std::filesystem::path& directory);

    // Who published a file: a run, so that letting go of one run leaves the
    // files of the others served.
    using Owner = uint64_t;

    // Makes the mesh an object record names loadable; returns its URL, or
    // nothing when the name is no .gltf/.glb/.obj/.stl file inside the folder.
    std::optional<std::string> publish(const std::string& meshName, Owner owner = 0);
    // Serves no longer what only `owner` published.
    void release(Owner owner);
    void clear() { published_.clear(); }
    // Whether a folder was given: without one, no mesh is looked for at all.
    bool hasFolder() const { return !root_.empty(); }

    // The file for a decoded path below kUrlPrefix, if it was published.
    std::optional<std::filesystem::path> find(const std::string& relative) const;

private:
    void publishGltfResources(const std::filesystem::path& gltf, const std::string& relative,
                              Owner owner);

    std::filesystem::path root_;
    std::map<std::string, std::set<Owner>> published_;
};

}  // namespace wenlox::tools::web

#endif
