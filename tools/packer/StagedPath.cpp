/*
 * Gives an output a temporary sibling name and swaps it in by renaming. The constructor clears
 * that name, the caller writes there, and Commit sets the flag that tells the destructor to leave
 * things alone.
 */
#include "packer/StagedPath.h"

#include <unistd.h>

namespace moon::tools {

namespace fs = std::filesystem;

StagedPath::StagedPath(fs::path target) : m_target(std::move(target)) {
    m_staged = Beside("partial");
    // Only a run of the same process id can have left this name behind, and that run
    // is over.
    std::error_code ec;
    fs::remove_all(m_staged, ec);
}

StagedPath::~StagedPath() {
    if (m_committed) return;
    std::error_code ec;
    fs::remove_all(m_staged, ec);
}

fs::path StagedPath::Beside(std::string_view kind) const {
    // Staying in the target's own folder keeps source and destination together for the rename.
    // Target "out/a.zip" in process 42 gives "out/.a.zip.partial-42".
    return m_target.parent_path() /
           ("." + m_target.filename().string() + "." + std::string(kind) + "-" + std::to_string(getpid()));
}

std::expected<void, std::string> StagedPath::Commit() {
    std::error_code ec;
    auto failed = [&] { return std::unexpected("cannot put " + m_target.string() + " in place: " + ec.message()); };
    std::error_code probe;
    if (fs::is_directory(m_staged, probe) && fs::exists(m_target, probe)) {
        fs::path old = Beside("old");
        fs::remove_all(old, ec);
        // This call resets ec, so an error from the removal above does not count by itself.
        fs::rename(m_target, old, ec);
        if (ec) return failed();
        fs::rename(m_staged, m_target, ec);
        if (ec) {
            // A separate code keeps ec intact for the message while the old folder is moved back.
            std::error_code restore;
            fs::rename(old, m_target, restore);
            return failed();
        }
        m_committed = true;
        // The new folder already stands at the target, so failing to delete the old one is not
        // reported as an error.
        fs::remove_all(old, ec);
        return {};
    }
    fs::rename(m_staged, m_target, ec);
    if (ec) return failed();
    m_committed = true;
    return {};
}

}  // namespace moon::tools
