// Opening a shared library and finding a symbol: dlopen on POSIX, LoadLibrary
// on Windows (twin files beside this one).
#pragma once

#include <string>

namespace wenlox::host {

class DynamicLibrary {
public:
    // Throws HostError with the path and the loader's message.
    static DynamicLibrary open(const std::string& path);

    DynamicLibrary() = default;
    DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) {
        other.handle_ = nullptr;
    }
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    void* symbol(const char* name) const;

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

// The file name extension of MEX modules on this platform (mexa64, mexw32).
const char* mexModuleExtension();

// The directory of the running executable, without a trailing separator;
// empty if it cannot be found.
std::string executableDirectory();

}  // namespace wenlox::host
