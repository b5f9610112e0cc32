// Compiled into every Windows suite. GCC builds of GoogleTest catch no crash, and under
// Wine a crash left to the system's debugger ends the process with status 0: a suite
// that crashed before writing its report would pass. Here a crash on any thread is
// named on stderr and ends the process with the exception's code. The suite's output is
// unbuffered, so that it shows how far the suite got.
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

// The C runtime's own filter: it lets a C++ exception that nothing catches go back to
// the runtime, which then says what was thrown.
LPTOP_LEVEL_EXCEPTION_FILTER runtimeFilter = nullptr;

// "suite.exe+0x1530", or the bare address outside every module.
void describeAddress(void* address, char* text, std::size_t size) {
    HMODULE module = nullptr;
    char path[MAX_PATH] = "";
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module) ||
        GetModuleFileNameA(module, path, sizeof path) == 0) {
        std::snprintf(text, size, "%p", address);
        return;
    }
    const char* name = path;
    for (const char* at = path; *at; ++at)
        if (*at == '\\' || *at == '/') name = at + 1;
    std::snprintf(text, size, "%s+0x%llx", name,
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address) -
                                                  reinterpret_cast<std::uintptr_t>(module)));
}

LONG WINAPI reportCrash(EXCEPTION_POINTERS* info) {
    if (runtimeFilter && runtimeFilter(info) == EXCEPTION_CONTINUE_EXECUTION)
        return EXCEPTION_CONTINUE_EXECUTION;
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    char where[MAX_PATH + 32];
    describeAddress(record->ExceptionAddress, where, sizeof where);
    std::fprintf(stderr, "unhandled exception 0x%08lx at %s on thread %lu\n",
                 static_cast<unsigned long>(record->ExceptionCode), where,
                 static_cast<unsigned long>(GetCurrentThreadId()));
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

struct CrashReport {
    CrashReport() {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        runtimeFilter = SetUnhandledExceptionFilter(reportCrash);
    }
};

const CrashReport crashReport;

}  // namespace
