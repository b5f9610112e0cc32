// Opening a shared library and finding a symbol: dlopen on POSIX, LoadLibrary
// on Windows (twin files beside this one).
#pragma once

#include <string>

namespace wenlox::host {

class DynamicLibrary {
public:
    // Null handle on failure, with the path and the loader's message in error.
    static DynamicLibrary open(const std::string& path, std::string& error);

    DynamicLibrary() = default;
    DynamicLibrary(DynamicLibrary&& other) noexcept : handle(other.handle) {
        other.handle = nullptr;
    }
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    bool isOpen() const { return handle != nullptr; }
    void* symbol(const char* name) const;

private:
    explicit DynamicLibrary(void* handle) : handle(handle) {}
    void* handle = nullptr;
};

// The directory of the running executable, without a trailing separator;
// empty if it cannot be found.
std::string executableDirectory();

}  // namespace wenlox::host
