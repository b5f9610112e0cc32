#include "tools/common/platform/Interrupts.h"

#include <windows.h>

#include <climits>

namespace wenlox::tools::platform {

namespace {

volatile std::sig_atomic_t* requested = nullptr;

struct StopNotices {
    HANDLE posted = CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr);
    ~StopNotices() { CloseHandle(posted); }
};
StopNotices notices;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (requested) *requested = 1;
    postStopNotice();
    return TRUE;
}

extern "C" void onTerminate(int) {
    if (requested) *requested = 1;
    postStopNotice();
    std::signal(SIGTERM, onTerminate);
}

}  // namespace

void catchInterrupts(volatile std::sig_atomic_t* flag) {
    requested = flag;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    std::signal(SIGTERM, onTerminate);
}

void postStopNotice() { ReleaseSemaphore(notices.posted, 1, nullptr); }

void waitForStopNotice() { WaitForSingleObject(notices.posted, INFINITE); }

}  // namespace wenlox::tools::platform
