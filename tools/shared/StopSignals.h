#pragma once
// How a tool that serves until told (a server a script or a test starts) waits for its
// end: SIGINT and SIGTERM, blocked in every thread and taken by one sigwait, and, when
// asked, the end of its standard input, so a parent that goes cannot leave it running.
//
//   moon::tools::StopSignals stop;   // first, before any thread starts
//   server.Start();
//   stop.Wait(exitOnStdinEof);
//   server.Stop();

#include <csignal>

namespace moon::tools {

class StopSignals {
public:
    // Blocks the signals in this thread, and so in every thread it starts from now on.
    StopSignals();

    // Returns once a stop signal arrives, or (with `orStdinEof`) standard input ends.
    void Wait(bool orStdinEof = false);

private:
    sigset_t m_signals;
};

}  // namespace moon::tools
