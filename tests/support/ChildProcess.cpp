#include "support/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace moon::test {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    m_outputFd = fds[0];
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_outputFd >= 0) ::close(m_outputFd);
}

bool ChildProcess::ReadSome(std::chrono::steady_clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (m_outputFd < 0 || left.count() <= 0) return false;
    pollfd ready{m_outputFd, POLLIN, 0};
    int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) return true;
    if (polled <= 0) return false;
    char buffer[4096];
    ssize_t read = ::read(m_outputFd, buffer, sizeof buffer);
    if (read <= 0) return false;
    m_output.append(buffer, static_cast<std::size_t>(read));
    return true;
}

bool ChildProcess::WaitForOutput(std::string_view text, std::chrono::seconds deadline) {
    auto until = std::chrono::steady_clock::now() + deadline;
    std::size_t found = 0;
    while ((found = m_output.find(text, m_seen)) == std::string::npos) {
        if (!ReadSome(until)) return false;
    }
    m_seen = found + text.size();
    return true;
}

void ChildProcess::Signal(int signal) const {
    if (m_pid > 0) ::kill(m_pid, signal);
}

int ChildProcess::Wait(std::chrono::seconds deadline) {
    if (m_pid <= 0) return -1;
    auto until = std::chrono::steady_clock::now() + deadline;
    while (ReadSome(until)) {
    }
    int status = 0;
    // The output may end before the process does.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace moon::test
