#include "bench/platform/ChildProcess.h"

#include "bench/platform/CpuPlacement.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <stdexcept>

namespace wenlox::bench {

namespace {

HANDLE handleOf(std::intptr_t process) { return reinterpret_cast<HANDLE>(process); }

// One argument as the C runtime's command-line parser reads it back.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, '\\');
    return text + "\"";
}

HANDLE inheritableFile(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("child process: cannot create " + path + " (error " +
                                 std::to_string(GetLastError()) + ")");
    return file;
}

ChildOutcome outcomeOf(HANDLE process, bool finished) {
    ChildOutcome outcome;
    outcome.finished = finished;
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code)) outcome.exitCode = static_cast<int>(code);
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(process, &counters, sizeof counters))
        outcome.peakResidentKb = static_cast<long>(counters.PeakWorkingSetSize / 1024);
    return outcome;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& stdoutPath,
                           const std::string& stderrPath, int cpu) {
    std::string commandLine;
    for (const std::string& argument : argv)
        commandLine += (commandLine.empty() ? "" : " ") + quoted(argument);
    HANDLE output = inheritableFile(stdoutPath);
    HANDLE errors = inheritableFile(stderrPath);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION started{};
    // Its own process group, so that interrupt() can send it Ctrl-Break alone;
    // suspended, so that it is placed before it runs.
    BOOL ok = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE,
                             CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED, nullptr, nullptr,
                             &startup, &started);
    CloseHandle(output);
    CloseHandle(errors);
    if (!ok)
        throw std::runtime_error("child process: cannot start " + argv.at(0) + " (error " +
                                 std::to_string(GetLastError()) + ")");
    if (cpu >= 0 && cpu < static_cast<int>(sizeof(DWORD_PTR) * 8))
        SetProcessAffinityMask(started.hProcess, static_cast<DWORD_PTR>(1) << cpu);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    processId_ = reinterpret_cast<std::intptr_t>(started.hProcess);
}

ChildProcess::~ChildProcess() {
    if (running()) wait(0);
}

ChildOutcome ChildProcess::wait(int timeoutMs) {
    if (!running()) return ChildOutcome();
    HANDLE process = handleOf(processId_);
    bool finished = WaitForSingleObject(process, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
    if (!finished) {
        TerminateProcess(process, 128 + 9);
        WaitForSingleObject(process, INFINITE);
    }
    ChildOutcome outcome = outcomeOf(process, finished);
    CloseHandle(process);
    processId_ = -1;
    return outcome;
}

ChildOutcome ChildProcess::interrupt(int timeoutMs) {
    if (running()) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, GetProcessId(handleOf(processId_)));
    return wait(timeoutMs);
}

void tightenTimerSlack() {}

std::string executablePath() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return "";
    return std::string(path, length);
}

std::string executableDirectory() {
    std::string full = executablePath();
    std::string::size_type separator = full.find_last_of("\\/");
    return separator == std::string::npos ? "." : full.substr(0, separator);
}

}  // namespace wenlox::bench
