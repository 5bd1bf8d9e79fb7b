#pragma once
// A program run by a test as a process of its own, its standard output and error read
// through one pipe, so a test can wait for a line, signal the process and take its exit
// status. Every wait has a generous deadline after which the process is killed, so a
// test of a hang fails instead of hanging; the destructor kills a process still running.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace moon::test {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads output until the part after the previous match holds `text`; false when the
    // process ended or the deadline passed first.
    [[nodiscard]] bool WaitForOutput(std::string_view text, std::chrono::seconds deadline = DEADLINE);
    void Signal(int signal) const;
    // Reads the rest of the output and reaps the process: its exit status, or -1 when a
    // signal ended it or it had to be killed at the deadline.
    int Wait(std::chrono::seconds deadline = DEADLINE);

    [[nodiscard]] const std::string& output() const { return m_output; }

    static constexpr std::chrono::seconds DEADLINE{60};

private:
    // Reads what arrives before `until`; false at the end of the output or the deadline.
    bool ReadSome(std::chrono::steady_clock::time_point until);

    pid_t m_pid = -1;
    int m_outputFd = -1;
    std::string m_output;
    std::size_t m_seen = 0;  // where the next WaitForOutput starts looking
};

}  // namespace moon::test
