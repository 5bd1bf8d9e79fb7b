#include "luahost/ScriptFolderWatch.h"

#include <algorithm>

#include "common/Log.h"
#include "engine/SceneObject.h"
#include "luahost/MainControl.h"
#include "luahost/MainLua.h"
#include "luahost/ScriptFolder.h"

namespace moon {

namespace {

constexpr std::string_view SCRIPT_EXTENSION = ".lua";

bool ConcernsScripts(const FileChange& change) {
    return change.directory || change.path.extension() == SCRIPT_EXTENSION;
}

}  // namespace

std::expected<void, std::string> ScriptFolderWatch::Attach(SceneObject& host, const std::filesystem::path& folder) {
    auto watcher = FileWatcher::Watch(folder);
    if (!watcher) return std::unexpected(watcher.error());
    ScriptFolderWatch* watch = host.AddComponent<ScriptFolderWatch>();
    watch->m_folder = folder;
    watch->m_watcher = std::move(*watcher);
    return {};
}

void ScriptFolderWatch::Update() {
    std::vector<FileChange> changes = m_watcher->Changes();
    auto changed = std::find_if(changes.begin(), changes.end(), ConcernsScripts);
    if (changed != changes.end()) Restart(changed->path);
}

void ScriptFolderWatch::Restart(const std::filesystem::path& changed) {
    Log::Debug("script folder: " + changed.string() + " changed; the scripts start again");
    // A host ended earlier (by a restart that could not start the next one, or by the
    // scripts themselves) counts as a game that ran.
    bool gameRan = MainLua::HostDestroyed();
    if (MainLua* host = MainLua::Instance()) {
        host->DestroyGame();
        Object::DestroyImmediate(host);
        gameRan = true;
    }
    MainLua::LuaDic.clear();
    auto loaded = LoadScriptFolder(m_folder, MainLua::LuaDic);
    MainControl* control = MainControl::Instance();
    if (!loaded) {
        Log::Error("script folder: " + loaded.error() + "; waiting for the next change");
        return;
    }
    // Before the hand-over the host starts later, on the scripts just read.
    if (!gameRan || !control) return;
    control->InitLua();
    const MainLua* host = control->luaModule();
    if (!host || !host->entryScriptRan()) {
        Log::Debug("script folder: the entry script did not run; waiting for the next change under " +
                   m_folder.string());
    }
}

}  // namespace moon
