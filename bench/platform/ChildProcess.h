// Runs a tool as a child process, bounded in time, and reports its peak
// resident size, which only the parent can read once the child has ended.
#ifndef WENLOX_BENCH_PLATFORM_CHILDPROCESS_H
#define WENLOX_BENCH_PLATFORM_CHILDPROCESS_H

#include <cstdint>
#include <string>
#include <vector>

namespace wenlox::bench {

struct ChildOutcome {
    bool finished = false;  // exited on its own before the time limit
    int exitCode = -1;      // the exit status, or 128 + signal
    long peakResidentKb = 0;
};

class ChildProcess {
public:
    // Starts argv[0] with the given arguments; its standard output goes to
    // stdoutPath and its standard error to stderrPath (both truncated). With a
    // cpu of 0 or more it runs on that CPU only.
    ChildProcess(const std::vector<std::string>& argv, const std::string& stdoutPath,
                 const std::string& stderrPath, int cpu = -1);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is killed and reaped.
    ~ChildProcess();

    // Waits up to timeoutMs; a child still running then is killed.
    ChildOutcome wait(int timeoutMs);
    // Asks the child to stop as Ctrl-C would, then waits as wait() does.
    ChildOutcome interrupt(int timeoutMs);
    bool running() const { return processId_ > 0; }

private:
    // The process id, or on Windows the process handle; -1 once reaped.
    std::intptr_t processId_ = -1;
};

// Lets sleeps of a few microseconds end on time, so that paced senders keep
// their rate (the default slack of 50 us would stretch a 100 us period).
void tightenTimerSlack();

// The file system path of the running program, and its folder, to find the
// tools beside it.
std::string executablePath();
std::string executableDirectory();

}  // namespace wenlox::bench

#endif
