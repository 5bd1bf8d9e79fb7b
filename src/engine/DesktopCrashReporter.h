#pragma once
// The crash-report client of desktop builds: there is no service to send to, so every
// call is appended as one JSON line to FILE_NAME under the persistent data path, where
// tests, tools and developers read it:
//
//   {"time":"2026-01-01T04:00:00Z","event":"start","appId":"3a5f0c9e1b"}
//   {"time":"…","event":"user","userId":"did-1"}
//   {"time":"…","event":"exception","appId":"3a5f0c9e1b","userId":"did-1",
//    "name":"EnterGameLog","message":"…","stack":"…"}   (one line in the file)
//
// Time is UTC from the engine clock. Texts that are not valid UTF-8 are kept with the
// bad bytes replaced. Without a persistent data path nothing is written (a console
// warning says so). Lines are written whole, one call at a time, from any thread.

#include <mutex>
#include <string>
#include <string_view>

#include "engine/CrashReporter.h"

namespace moon {

class DesktopCrashReporter final : public CrashReporter {
public:
    void Start(std::string_view appId) override;
    void SetUserId(std::string_view userId) override;
    void ReportException(const HandledException& exception) override;

    static constexpr std::string_view FILE_NAME = "crash-reports.jsonl";

private:
    template <class Fill>
    void Append(std::string_view event, Fill&& fill);

    std::mutex m_mutex;
    std::string m_appId;
    std::string m_userId;
};

}  // namespace moon
