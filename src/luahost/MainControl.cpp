#include "luahost/MainControl.h"

#include "common/FirstUtil.h"
#include "common/Log.h"

namespace moon {

void MainControl::Awake() {
    Log::Debug("MainControl: hand-over received, resource version " + FirstUtil::OutVersion);
}

}  // namespace moon
