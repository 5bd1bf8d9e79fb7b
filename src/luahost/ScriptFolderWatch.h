#pragma once
// Restart on save for a folder of loose scripts: watches the folder tree (FileWatcher)
// and, when a ".lua" file under it changes, reads the folder into the script table
// again and, once the Lua host runs, ends the game as it ends at quit (the scripts'
// DestroyGame, then the host's destruction) and starts a new host, whose VM runs the
// entry script and FirstInit again. Every change seen in one frame makes one restart,
// on that frame. A folder that cannot be read, or an entry script that fails, leaves
// the error on the console and the watch waiting for the next change. Lives on the
// main controller's object from the start of the run; main thread.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/FileWatcher.h"

namespace moon {

class SceneObject;

class ScriptFolderWatch final : public Component {
public:
    // Watches `folder` from `host`, the object the main controller is attached to; the
    // reason when the folder cannot be watched.
    [[nodiscard]] static std::expected<void, std::string> Attach(SceneObject& host, const std::filesystem::path& folder);

protected:
    void Update() override;

private:
    void Restart(const std::filesystem::path& changed);

    std::filesystem::path m_folder;
    std::unique_ptr<FileWatcher> m_watcher;
};

}  // namespace moon
