#include "tools/common/platform/Interrupts.h"

#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

namespace wenlox::tools::platform {

namespace {

volatile std::sig_atomic_t* requested = nullptr;
pthread_t mainThread;

// sem_post is async-signal-safe, unlike a condition variable.
struct StopNotices {
    sem_t posted;
    StopNotices() { sem_init(&posted, 0, 0); }
    ~StopNotices() { sem_destroy(&posted); }
};
StopNotices notices;

extern "C" void onStopSignal(int signalNumber) {
    if (requested) *requested = 1;
    if (!pthread_equal(pthread_self(), mainThread)) {
        // pthread_kill is async-signal-safe; the main thread's own delivery posts the notice.
        pthread_kill(mainThread, signalNumber);
        return;
    }
    const int savedErrno = errno;
    postStopNotice();
    errno = savedErrno;
}

}  // namespace

void catchInterrupts(volatile std::sig_atomic_t* flag) {
    requested = flag;
    mainThread = pthread_self();
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked open or read returns EINTR
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void postStopNotice() { sem_post(&notices.posted); }

void waitForStopNotice() {
    // A signal handled on this thread ends the wait early; that is no notice.
    while (sem_wait(&notices.posted) != 0 && errno == EINTR) {
    }
}

}  // namespace wenlox::tools::platform
