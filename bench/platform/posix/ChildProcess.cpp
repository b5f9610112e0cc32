#include "bench/platform/ChildProcess.h"

#include "bench/platform/CpuPlacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace wenlox::bench {

namespace {

void redirect(const std::string& path, int target) {
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) _exit(126);
    ::dup2(file, target);
    ::close(file);
}

ChildOutcome outcomeOf(int status, const rusage& usage, bool finished) {
    ChildOutcome outcome;
    outcome.finished = finished;
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.exitCode = 128 + WTERMSIG(status);
    outcome.peakResidentKb = usage.ru_maxrss;
    return outcome;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& stdoutPath,
                           const std::string& stderrPath, int cpu) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    processId_ = ::fork();
    if (processId_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (processId_ == 0) {
        redirect(stdoutPath, STDOUT_FILENO);
        redirect(stderrPath, STDERR_FILENO);
        pinProcessTo(cpu);
        ::execv(arguments[0], arguments.data());
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (running()) wait(0);
}

ChildOutcome ChildProcess::wait(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    rusage usage{};
    while (running()) {
        pid_t ended = ::wait4(processId_, &status, WNOHANG, &usage);
        if (ended == processId_) {
            processId_ = -1;
            return outcomeOf(status, usage, true);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(processId_, SIGKILL);
            ::wait4(processId_, &status, 0, &usage);
            processId_ = -1;
            return outcomeOf(status, usage, false);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ChildOutcome();
}

ChildOutcome ChildProcess::interrupt(int timeoutMs) {
    if (running()) ::kill(processId_, SIGINT);
    return wait(timeoutMs);
}

void tightenTimerSlack() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

std::string executablePath() {
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    path[length] = '\0';
    return path;
}

std::string executableDirectory() {
    std::string full = executablePath();
    std::string::size_type slash = full.rfind('/');
    return slash == std::string::npos ? "." : full.substr(0, slash);
}

}  // namespace wenlox::bench
