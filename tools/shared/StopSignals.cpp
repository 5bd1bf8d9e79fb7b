#include "shared/StopSignals.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace moon::tools {

StopSignals::StopSignals() {
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
}

void StopSignals::Wait(bool orStdinEof) {
    if (orStdinEof) {
        // The end of stdin becomes a SIGTERM to the process, which the sigwait below
        // takes like any other; the thread is left behind when a signal comes first.
        std::thread([] {
            char ignored[256];
            for (;;) {
                const ssize_t got = read(STDIN_FILENO, ignored, sizeof(ignored));
                if (got == 0 || (got < 0 && errno != EINTR)) break;
            }
            kill(getpid(), SIGTERM);
        }).detach();
    }
    int signal = 0;
    sigwait(&m_signals, &signal);
}

}  // namespace moon::tools
