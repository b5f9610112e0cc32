#include "tools/common/platform/Interrupts.h"

#include <pthread.h>
#include <signal.h>

namespace wenlox::tools::platform {

namespace {

volatile std::sig_atomic_t* requested = nullptr;
pthread_t mainThread;

extern "C" void onStopSignal(int signalNumber) {
    if (requested) *requested = 1;
    // pthread_kill is async-signal-safe; the main thread's own delivery ends here.
    if (!pthread_equal(pthread_self(), mainThread)) pthread_kill(mainThread, signalNumber);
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

}  // namespace wenlox::tools::platform
