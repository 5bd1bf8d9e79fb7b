#pragma once
// A fresh directory for one test, removed with everything in it when the test ends.
// It sits under $MOON_TEST_TMP (set by CTest to the build tree) or the system temp dir.

#include <filesystem>
#include <string_view>
#include <string>

namespace moon::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    // The path as text with a trailing "/", the form the engine's paths take.
    [[nodiscard]] std::string str() const { return m_path.string() + "/"; }

    // Writes `content` to `relative` under the directory, creating parents.
    void Write(const std::filesystem::path& relative, std::string_view content) const;
    [[nodiscard]] std::string Read(const std::filesystem::path& relative) const;

private:
    std::filesystem::path m_path;
};

}  // namespace moon::test
