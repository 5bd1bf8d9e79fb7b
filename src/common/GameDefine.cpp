/*
 * Fills the game settings from a settings text, then lets the check list and the gray update
 * replace the server list address. The text is parsed completely before any setting is assigned,
 * so a parse error changes nothing. FirstUtil and FirstResource must hold their values by then,
 * since the overrides read their keys and maps.
 */
#include "common/GameDefine.h"

#include "common/BuildConfig.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/Log.h"
#include "common/TxtConfig.h"

namespace moon {

namespace {

// A value that GetInt rejects is logged and replaced by the default, so one bad number does not
// stop the remaining settings from loading.
int IntSetting(const TxtConfig& config, std::string_view key, int defaultValue) {
    auto value = config.GetInt(key, defaultValue);
    if (value) return *value;
    Log::Error("GameDefine.Init: " + value.error() + "; using " + ToText(defaultValue));
    return defaultValue;
}

// The check list may name a server list for this build; the keys are tried from the
// most specific (package and version) to the least.
void OverrideServerList() {
    // Holds references only, so building the table copies no map or key.
    struct Source {
        const TextDic& map;
        const std::string& key;
    };
    const Source sources[] = {
        {FirstResource::ServerListDic, FirstResource::PackageKey},
        {FirstResource::ServerListDic2, FirstUtil::PackageName},
        {FirstResource::ServerListDic, FirstResource::ResourceKey},
        {FirstResource::ServerListDic2, FirstUtil::ApkId},
    };
    for (const auto& source : sources) {
        if (auto url = source.map.Find(source.key)) {
            GameDefine::SERVERLIST_URL = std::string(*url);
            break;
        }
    }
    // Checked last and outside the loop, so a gray update address beats every match from the check
    // list.
    if (!FirstUtil::TempGrayUpdateServerListUrl.empty()) {
        GameDefine::SERVERLIST_URL = FirstUtil::TempGrayUpdateServerListUrl;
    }
}

}  // namespace

void GameDefine::Init(const std::string& txt) {
    if (txt.empty()) return;
    TxtConfig config;
    config.Load(txt);
    auto parsed = config.Analyze();
    if (!parsed) {
        Log::Error("GameDefine.Init: " + parsed.error() + "; the game settings keep their values");
        return;
    }
    const std::string& debugCode = BuildConfig::Get().debugCode;
    GameName = config.GetString("productName", "");
    SERVERLIST_URL = config.GetString("serverlist_url", "");
    // Must come after the assignment above, which would otherwise overwrite the address chosen
    // here.
    OverrideServerList();
    // The comparison is the reverse of the next one: the debug code turns the SDK off but the log
    // on.
    isActiveSDK = config.GetString("isAc", "") != debugCode;
    isShowLog = config.GetString("isShowLog", "") == debugCode;
    FEEDBACK_TIP = config.GetString("feedbackTip", "");
    WelcomeWord = config.GetString("WelcomeWord", "");
    tempAgentId = IntSetting(config, "agentid", 1);
    MixCodePre = config.GetString("mixCodePre", "");
    resType = IntSetting(config, "resType", 0);
    Log::Debug("GameDefineisActiveSDK=" + ToText(isActiveSDK));
}

}  // namespace moon
