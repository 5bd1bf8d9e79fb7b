// ResourceManager: the start-up sequence after the indexes are merged (the game settings
// once more, the bundle manifest, the first common loads) and the two Lua script
// bundles, which fill the script table.

#include "assets/ResourceManager.h"
#include "assets/Util.h"
#include "assets/detail/LogAndReport.h"
#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/GameDefine.h"
#include "common/ScriptSigning.h"
#include "engine/WebRequest.h"
#include "launcher/FirstLang.h"
#include "launcher/UpdateWork.h"
#include "lua/ScriptTable.h"
#include "telemetry/RecordType.h"

namespace moon {

namespace {

// The network read in InitResourceInfo uses this name, and GetPath decides which copy of the file
// is meant.
constexpr const char* GAME_DEFINE_FILE = "gameDefine.txt";
constexpr const char* MANIFEST_ASSET = "AssetBundleManifest";
constexpr const char* LUA_MAIN = "lua/lua_main";
constexpr const char* LUA_CONFIG = "lua/lua_config";
constexpr const char* LUA_MAIN_OF_LANGUAGE = "lua/{0}/lua_main";
constexpr const char* LUA_CONFIG_OF_LANGUAGE = "lua/{0}/lua_config";

// The two script bundles of this build: one pair per language in a multi-language build.
std::vector<std::string> LuaBundlePaths() {
    // Both forms return exactly two paths, the count that ParseLua waits for. With CurrLang "en",
    // a multi-language build gets "lua/en/lua_main" and "lua/en/lua_config".
    if (!FirstUtil::IsMutLang) return {LUA_MAIN, LUA_CONFIG};
    return {FormatText(LUA_MAIN_OF_LANGUAGE, FirstUtil::CurrLang), FormatText(LUA_CONFIG_OF_LANGUAGE, FirstUtil::CurrLang)};
}

}  // namespace

void ResourceManager::StartUp() {
    // The task is not awaited here, so nothing may rely on the manifest being loaded before or
    // after the script bundles.
    StartTask(InitResourceInfo());
    InitLua();
}

// Settings that cannot be read are reported, but the sequence goes on. LoadManifest is awaited
// before CommonFirstLoad, so the manifest, if it can be loaded, is in abDepenceInfos before the
// first loads start.
Task ResourceManager::InitResourceInfo() {
    FirstUtil::AddStepLog("113,InitResourceInfo1");
    bool isLocal = false;
    std::string path = GetPath(GAME_DEFINE_FILE, isLocal);
    auto www = WebRequest::Get(path);
    www->Send();
    co_await *www;
    if (www->result() == WebRequestResult::Success) {
        Bytes bytes = www->bytes();
        // Only a copy that GetPath marks as local is unscrambled, and only when the build has a
        // key. XORing a plain copy would garble the text before Init parses it.
        if (isLocal && FirstUtil::XorKey > 0) (void)Util::SimpleXor(bytes, FirstUtil::XorKeyStr);
        GameDefine::Init(std::string(AsText(bytes)));
    } else {
        detail::LogAndReport(FormatText("Error Path:{0}||Error Msg:{1}", path, www->error()),
                             RecordType::LoadLocalFileFail);
    }
    FirstUtil::AddStepLog("114,InitResourceInfo2");
    co_await LoadManifest();
    FirstUtil::AddStepLog("115,InitResourceInfo3");
    CommonFirstLoad();
}

Task ResourceManager::LoadManifest() {
    // The manifest bundle is named like the platform folder and lies inside it.
    const std::string& target = Util::GetTargetPath();
    bool downloaded = sdFileDic.contains(target);
    // Only the packed copy can be scrambled, so a manifest found in sdFileDic is opened as it is,
    // whatever the key.
    bool scrambled = !downloaded && FirstUtil::XorKey > 0;
    std::string path;
    if (downloaded) {
        // With the target "Android" this gives the out dir followed by "Android/Android".
        path = FormatText("{0}{1}/{2}", Util::OutDir(), target, target);
    } else if (scrambled) {
        // A scrambled package may hold the bundle under a replacement name; without an entry in
        // the table the target's own name is used.
        path = Util::GetStreamingAssetsPath() + std::string(FirstResource::ResReplaceDic.Find(target).value_or(target));
    } else {
        path = Util::GetStreamingAssetsPathABLoad() + target;
    }
    // Starting as an error means that an OpenAt which fills in neither result still ends in the
    // failure branch below.
    AssetBundle::OpenResult opened = std::unexpected(std::string());
    std::optional<std::string> fetchError;
    co_await OpenAt(path, scrambled, opened, fetchError);
    // A fetch error is tested first because it brings a message; a bundle that was fetched but did
    // not open is reported by path alone.
    if (fetchError) {
        detail::LogAndReport(FormatText("Error Path:{0}||Error Msg:{1}", path, *fetchError),
                             RecordType::LoadLocalFileFail);
        co_return;
    }
    if (!opened) {
        detail::LogAndReport(FormatText("Error Path:{0}", path), RecordType::LoadLocalFileFail);
        co_return;
    }
    // A manifest that is already held is kept, so running this again does not replace it.
    if (!abDepenceInfos) abDepenceInfos = (*opened)->LoadAsset<AssetBundleManifest>(MANIFEST_ASSET);
    (*opened)->Unload(false);
    Log::Debug("finish Manifest");
}

void ResourceManager::InitLua() {
    if (ScriptsFromFolder) {
        Log::Debug("InitLua: the scripts come from a folder; the script bundles are not read");
        // Sets the count that ParseLua would reach after parsing both bundles, which is 2.
        loadLua = static_cast<int>(LuaBundlePaths().size());
        return;
    }
    for (const std::string& path : LuaBundlePaths()) {
        // The record only tells where the bundle is; it is not one of the load records.
        LoadResourceInfo record(path, 0);
        // A downloaded bundle lies on disk, so its path needs the file scheme to become an address
        // for WebRequest; the packed path is used unchanged.
        std::string address = sdFileDic.contains(record.bundlePath) ? "file://" + record.loadPath : record.loadPath;
        StartTask(FetchLua(std::move(address)));
    }
}

// The address is taken by value because the coroutine still uses it after the wait, when the
// caller's string is gone.
Task ResourceManager::FetchLua(std::string address) {
    auto www = WebRequest::Get(address);
    www->Send();
    co_await *www;
    if (www->result() != WebRequestResult::Success) {
        detail::LogAndReport(FormatText("{0} download error: {1}", address, www->error()), RecordType::DownNetResFail);
        // A null pointer tells ParseLua that the download failed, so that every failure takes the
        // same refusal path.
        ParseLua(nullptr, address);
        co_return;
    }
    ParseLua(&www->bytes(), address);
}

// Works in a fixed order: verify the signature, unscramble, open, copy the texts, count the
// bundle. A failure at any step refuses the bundle before loadLua is raised.
void ResourceManager::ParseLua(const Bytes* fetched, const std::string& path) {
    auto refuse = [this, &path] {
        // Set on any refusal and not cleared in this function, so one good bundle does not hide
        // the failure of the other.
        luaFailed = true;
        FirstUtil::AddStepLog("1171,ParseLuaError" + path);
        if (UpdateWork* launcher = UpdateWork::Instance.get()) launcher->SetInfoTip(FirstLang::FIRST_MSG_12 + path);
    };
    if (!fetched) {
        refuse();
        return;
    }
    FirstUtil::AddStepLog("117,ParseLua" + path);
    // Scripts from the network run only when a configured key signed them.
    auto keys = ScriptSigning::ConfiguredKeys();
    // When no keys can be had, their error becomes the content's error, and the bundle is refused
    // instead of being run unverified.
    auto content = keys ? ScriptSigning::Verify(*fetched, *keys) : std::unexpected(keys.error());
    if (!content) {
        detail::LogAndReport(FormatText("script bundle {0} refused: {1}", path, content.error()),
                             RecordType::LoadLocalFileFail);
        refuse();
        return;
    }
    // The fetched bytes are const and _MaskData works in place, so it needs its own copy. The
    // signature covers the scrambled bytes, which is why verification comes first.
    Bytes bytes(content->begin(), content->end());
    Util::_MaskData(bytes);
    auto opened = AssetBundle::LoadFromMemory(std::move(bytes));
    if (!opened) {
        detail::LogAndReport(FormatText("script bundle {0} cannot be opened: {1}", path, opened.error()),
                             RecordType::LoadLocalFileFail);
        refuse();
        return;
    }
    for (const auto& asset : (*opened)->LoadAllAssets()) {
        // Assets that are not texts are skipped. The text is copied, so the table does not depend
        // on the bundle, and a later asset of the same name replaces the earlier one.
        if (const auto* text = dynamic_cast<const TextAsset*>(asset.get())) LuaScripts[text->name()] = std::string(text->text());
    }
    (*opened)->Unload(false);
    // The bundles may arrive in either order: the first raises the count to 1, the second to 2,
    // and only then are the records dropped.
    if (++loadLua > 1) {
        // The scripts may have asked the loader for the script bundles; those records
        // would only hold on to what is parsed now.
        for (const char* bundle : {LUA_MAIN, LUA_CONFIG}) ResourceInfos.erase(bundle);
        if (FirstUtil::IsMutLang) {
            for (const char* bundle : {LUA_MAIN_OF_LANGUAGE, LUA_CONFIG_OF_LANGUAGE}) {
                ResourceInfos.erase(FormatText(bundle, FirstUtil::CurrLang));
            }
        }
    }
    // Runs after each parsed bundle, also the first, but not after a refused one.
    CheckInitComlete();
}

}  // namespace moon
