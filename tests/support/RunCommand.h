#pragma once
// Runs a shell command as a test runs a program: what it printed (its standard output and
// error together) and how it exited.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace moon::test {

struct CommandRun {
    int status = -1;     // the exit status; -1 when it did not exit normally
    std::string output;  // stdout and stderr together
};

inline CommandRun RunCommand(const std::string& command) {
    CommandRun run;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, read);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace moon::test
