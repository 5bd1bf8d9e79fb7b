#pragma once
// Game-wide settings the scripts read and write. The launcher's values are copied in
// once at hand-over; Init(txt) then parses the game settings file when the asset
// manager starts. Main thread only, except isShowLog, which Log reads from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Texture2D.h"

namespace moon {

class GameDefine {
public:
    static inline std::string SERVERLIST_URL;
    static inline bool isActiveSDK = false;
    static inline std::string RECORD_URL;
    static inline std::string FEEDBACK_TIP;
    static inline std::string SDKName;
    static inline std::atomic<bool> isShowLog{false};
    static inline std::string GameName;
    static inline std::string WelcomeWord;
    static inline int tempAgentId = 1;
    static inline std::string UpdateUrl;
    static inline std::string LoadRootPath;
    static inline std::string CheckCtr;
    static inline std::string CtrPara1;
    static inline std::string CtrPara2;
    static inline std::string Langs;
    static inline std::string CurrLang;
    static inline std::string MixCodePre;
    static inline int resType = 0;
    static inline int SpcType = 0;
    static inline bool IsMutLang = false;
    static inline std::shared_ptr<const Texture2D> BgLoading;  // the launcher's loading background

    static inline bool EditorShowCollision = false;
    static inline bool EditorShowTileLine = false;
    static inline bool EditorNoTarget = false;
    static inline bool EditorShowEffectTime = false;
    static inline bool EditorShowAttr = false;
    static inline bool EditorShowGoodsId = false;
    static inline bool EditorClickBuy = false;
    static inline bool EditorBuyBind = false;
    static inline std::int64_t EditorShowAttrID = -1;
    static inline std::string EditorRefreshPath;
    static inline std::string EditorRefreshScript;
    static inline std::string EditorColorProtocol;
    static inline int EditorBuyNum = 1;

    // Called by the click handler with (sound name, object name).
    static inline std::function<void(const std::string&, const std::string&)> UIClickSound;

    static constexpr bool BUILD_EDITOR = false;
    static constexpr bool BUILD_2021 = false;
    static constexpr bool BUILD_ANDROID = true;
    static constexpr bool BUILD_IOS = false;
    static constexpr bool BUILD_STANDALONE = false;

    [[nodiscard]] static bool IsSpc() { return SpcType > 0; }

    // Reads the game settings text (an empty text does nothing).
    static void Init(const std::string& txt);
};

}  // namespace moon
