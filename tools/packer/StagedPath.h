#pragma once
// An output written under a temporary name beside its final path and moved into place
// by Commit(), so a half-written package or version folder never stands under the
// name a reader trusts. The temporary name is hidden (".<name>.partial-<pid>"); what
// was never committed is removed, with everything in it, when the object goes. Used
// by one thread at a time.
//
//   StagedPath staged(out);
//   Write(staged.path());
//   if (auto done = staged.Commit(); !done) ...

#include <expected>
#include <filesystem>
#include <string>

namespace moon::tools {

class StagedPath {
public:
    explicit StagedPath(std::filesystem::path target);
    ~StagedPath();
    StagedPath(const StagedPath&) = delete;
    StagedPath& operator=(const StagedPath&) = delete;

    // Where to write.
    [[nodiscard]] const std::filesystem::path& path() const { return m_staged; }
    [[nodiscard]] const std::filesystem::path& target() const { return m_target; }

    // Puts the staged file or folder at the target, replacing what is there: a file in
    // one rename; a folder by moving the old one aside first and deleting it after,
    // since a folder cannot be renamed over a full one.
    [[nodiscard]] std::expected<void, std::string> Commit();

private:
    std::filesystem::path Beside(std::string_view kind) const;

    std::filesystem::path m_target;
    std::filesystem::path m_staged;
    bool m_committed = false;
};

}  // namespace moon::tools
