// Loading MEX modules, once per process and path.
#include <filesystem>
#include <map>
#include <mutex>

#include "MexModule.h"
#include "host/engine/HostError.h"
#include "platform/DynamicLibrary.h"

namespace wenlox::host {

// Beside the executable in a build and in the Windows package; installed on Linux,
// the executable is in bin/ and the module NAME in lib/NAME/.
std::string moduleBesideExecutable(const std::string& name) {
    std::string directory = executableDirectory();
    std::string file = name + "." + mexModuleExtension();
    if (directory.empty()) return file;
    std::filesystem::path beside = std::filesystem::path(directory) / file;
    std::filesystem::path installed =
        (std::filesystem::path(directory) / ".." / "lib" / name / file).lexically_normal();
    std::error_code error;
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error))
        return installed.string();
    return directory + "/" + file;
}

namespace {

std::string cacheKey(const std::string& path) {
    std::error_code ignored;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ignored);
    return canonical.empty() ? path : canonical.string();
}

std::shared_ptr<MexModule> loadOnce(const std::string& path) {
    // Never unloaded: the module's static state lives as long as the process,
    // as it does while MATLAB keeps a MEX file loaded.
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<MexModule>> loaded;
    std::lock_guard<std::mutex> guard(lock);

    std::string key = cacheKey(path);
    auto found = loaded.find(key);
    if (found != loaded.end()) return found->second;

    DynamicLibrary library = DynamicLibrary::open(path);
    void* entry = library.symbol("mexFunction");
    if (entry == nullptr) throw HostError("load MEX module", path, "it has no mexFunction");
    auto module = std::make_shared<MexModule>();
    module->path = path;
    module->entry = reinterpret_cast<MexFunction>(entry);
    module->library = std::make_unique<DynamicLibrary>(std::move(library));
    loaded.emplace(key, module);
    return module;
}

}  // namespace

std::shared_ptr<MexModule> loadMexModuleCarrying(const std::string& path, CarriedError& error) {
    try {
        return loadOnce(path);
    } catch (const HostError& thrown) {
        error.keep(thrown);
        return nullptr;
    }
}

}  // namespace wenlox::host

wenlox::host::MexModule::~MexModule() = default;
