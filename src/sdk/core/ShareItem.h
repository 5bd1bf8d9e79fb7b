#pragma once
// What the player shares through the SDK (a text, a link, a picture, or a picture with
// a text; ShareFactory makes each) and the role it is shared for; and the share page
// the SDK describes back. Every property is a text that is none until set.

#include <string_view>

#include "sdk/core/KXParam.h"

namespace moon {

// The kinds a ShareItem's shareType names.
struct ShareType {
    static constexpr std::string_view text = "text";
    static constexpr std::string_view link = "link";
    static constexpr std::string_view image = "image";
    static constexpr std::string_view image_with_text = "imageWithText";
};

class ShareItem : public KXParam {
public:
#define MOON_SHARE_ITEM_PROPERTIES(PROPERTY) \
    PROPERTY(KXText, shareType)              \
    PROPERTY(KXText, title)                  \
    PROPERTY(KXText, desc)                   \
    PROPERTY(KXText, link)                   \
    PROPERTY(KXText, imagePath)              \
    PROPERTY(KXText, imageUrl)               \
    PROPERTY(KXText, thumbPath)              \
    PROPERTY(KXText, uid)                    \
    PROPERTY(KXText, roleId)                 \
    PROPERTY(KXText, roleName)               \
    PROPERTY(KXText, serverId)
    MOON_KX_ENTITY(ShareItem, KXParam, MOON_SHARE_ITEM_PROPERTIES)
};

class ShareData : public KXParam {
public:
#define MOON_SHARE_DATA_PROPERTIES(PROPERTY) \
    PROPERTY(KXText, url)                    \
    PROPERTY(KXText, qrdata)                 \
    PROPERTY(KXText, qrcode)                 \
    PROPERTY(KXText, fullurl)                \
    PROPERTY(KXText, iconurl)                \
    PROPERTY(KXText, title)                  \
    PROPERTY(KXText, desc)
    MOON_KX_ENTITY(ShareData, KXParam, MOON_SHARE_DATA_PROPERTIES)
};

}  // namespace moon
