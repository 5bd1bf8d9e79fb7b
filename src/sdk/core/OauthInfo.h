#pragma once
// The result of a login: the SDK's result code (1 for success), its message and the
// account it logged in.

#include <cstdint>
#include <memory>

#include "sdk/core/KXParam.h"
#include "sdk/core/KXUser.h"

namespace moon {

class OauthInfo : public KXParam {
public:
#define MOON_OAUTH_INFO_PROPERTIES(PROPERTY) \
    PROPERTY(std::int32_t, code)             \
    PROPERTY(KXText, msg)                    \
    PROPERTY(std::shared_ptr<KXUser>, content)
    MOON_KX_ENTITY(OauthInfo, KXParam, MOON_OAUTH_INFO_PROPERTIES)

    // Code 1 with an account that has an id.
    [[nodiscard]] bool isOauthSucc() const { return code == 1 && content && content->IsAvail(); }
};

}  // namespace moon
