#include "sdk/platform/SdkReleaseService.h"

#include <memory>

#include "common/Log.h"
#include "sdk/platform/KXSDK.h"

namespace moon {

void SdkReleaseService::Release(std::function<void()> done) {
    if (!KXSDK::isSupport("release")) {
        done();
        return;
    }
    // The native side may answer more than once ("_keep_"); the exit runs on the first.
    auto pending = std::make_shared<std::function<void()>>(std::move(done));
    KXSDK::invoke("release", nullptr, [pending](std::int32_t code, const KXText& msg, const KXText&) {
        Log::Debug("KXSDK release: {0} {1}", code, msg.value_or(""));
        if (!*pending) return;
        auto finish = std::move(*pending);
        *pending = nullptr;
        finish();
    });
}

}  // namespace moon
