#pragma once
// The monitor's log file: what the relay saw, kept on the device for a tool that was not
// connected. Entries are a prefix, the text and the delimiter, each appended by opening,
// writing and closing the file, so a crash loses at most the entry being written; write
// errors are ignored (the log file is a convenience, never a reason to fail). At the
// monitor's start the file is cut to its last `cacheSize` bytes from the first whole
// entry in them and stamped with the time. Main thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace moon {

class ProbeLogFile {
public:
    ProbeLogFile() = default;
    explicit ProbeLogFile(std::string path) : m_path(std::move(path)) {}

    [[nodiscard]] const std::string& path() const { return m_path; }

    void Append(std::string_view prefix, std::string_view entry) const;
    // Keeps the last `cacheSize` bytes after the first delimiter in them (nothing when
    // there is none) when the file is larger, then appends the "--@" and "12@" entries
    // "日志记录时间：<local date and time>".
    void Prepare(std::int64_t cacheSize) const;
    // Forgets the path: nothing is written from now on.
    void Release() { m_path.clear(); }

    static constexpr const char* FILE_NAME = "LuaProbe.log";

private:
    std::string m_path;
};

}  // namespace moon
