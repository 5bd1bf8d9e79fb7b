#pragma once
// Tells what changed in a folder tree, without polling it: every directory of the tree
// is watched by the system (inotify on Linux), directories made or moved in later
// included. Changes() answers at once, never waiting, what happened since the previous
// call: files written and closed, moved in or out, removed, and directories made,
// moved or removed (a directory moved in reports the files already in it, which were
// made before it could be watched). Symbolic links to directories are not followed.
// Main thread; one watcher per tree.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace moon {

struct FileChange {
    std::filesystem::path path;
    bool directory = false;  // a directory came or went; anything under it may have changed
};

class FileWatcher {
public:
    // Watches `root` and every directory under it; the reason when it cannot.
    [[nodiscard]] static std::expected<std::unique_ptr<FileWatcher>, std::string> Watch(
        const std::filesystem::path& root);
    virtual ~FileWatcher() = default;

    [[nodiscard]] virtual std::vector<FileChange> Changes() = 0;

protected:
    FileWatcher() = default;
};

}  // namespace moon
