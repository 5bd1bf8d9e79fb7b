#pragma once
// The loading view mirrored on the terminal: the progress bar's value and the status
// line. On a terminal one line is redrawn in place; into a pipe or a file a line is
// written whenever the status text changes or the bar passes another tenth, so a CI
// log shows the run without thousands of lines. Main thread.

#include <cstdio>
#include <string>

namespace moon::app {

class ProgressBar {
public:
    explicit ProgressBar(std::FILE* out);

    // Shows `percent` (0-100) and `status`, when either changed.
    void Show(int percent, const std::string& status);
    // Ends the redrawn line, so what follows starts on its own.
    void Finish();

private:
    std::FILE* m_out;
    bool m_terminal;
    int m_percent = -1;
    std::string m_status;
    bool m_drawn = false;
};

}  // namespace moon::app
