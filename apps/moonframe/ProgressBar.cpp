/*
 * Draws a text bar with its status and skips calls that would add nothing new. Show remembers the
 * last state drawn, and Finish closes the open terminal line.
 */
#include "ProgressBar.h"

#include <algorithm>

#include <unistd.h>

namespace moon::app {

namespace {

constexpr int BAR_WIDTH = 30;
constexpr int LINE_STEP_PERCENT = 10;

std::string Bar(int percent) {
    // Rounds down: 34 percent gives 34 * 30 / 100 = 10 marks and 20 dots. A percent outside 0 to
    // 100 would make one of the counts negative.
    int filled = percent * BAR_WIDTH / 100;
    return "[" + std::string(filled, '#') + std::string(BAR_WIDTH - filled, '.') + "]";
}

}  // namespace

ProgressBar::ProgressBar(std::FILE* out) : m_out(out), m_terminal(isatty(fileno(out)) != 0) {}

void ProgressBar::Show(int percent, const std::string& status) {
    percent = std::clamp(percent, 0, 100);
    if (percent == m_percent && status == m_status) return;
    bool statusChanged = status != m_status;
    bool nextStep = m_percent < 0 || percent / LINE_STEP_PERCENT != m_percent / LINE_STEP_PERCENT || percent == 100;
    // Returns before storing, so steps count from the last line written: after 34, 39 is skipped
    // and 41 is printed.
    if (!m_terminal && !statusChanged && !nextStep) return;
    m_percent = percent;
    m_status = status;
    // "\r" and clearing to the end of the line redraw in place; a pipe gets whole lines.
    std::fprintf(m_out, m_terminal ? "\r\033[K%s %3d%% %s" : "%s %3d%% %s\n", Bar(percent).c_str(), percent,
                 status.c_str());
    std::fflush(m_out);
    m_drawn = true;
}

void ProgressBar::Finish() {
    if (m_terminal && m_drawn) std::fputc('\n', m_out);
    m_drawn = false;
}

}  // namespace moon::app
