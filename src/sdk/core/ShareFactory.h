#pragma once
// The four kinds of share request, each a new ShareItem with its kind and the fields
// that kind uses. Static only.

#include <memory>
#include <string_view>

#include "sdk/core/ShareItem.h"

namespace moon {

class ShareFactory {
public:
    [[nodiscard]] static std::shared_ptr<ShareItem> createText(KXTextView text);
    [[nodiscard]] static std::shared_ptr<ShareItem> createLink(KXTextView title, KXTextView desc, KXTextView link,
                                                               KXTextView thumbPath);
    [[nodiscard]] static std::shared_ptr<ShareItem> createImage(KXTextView imagePath);
    // The text goes in `desc`, as for a plain text share; the picture's `title` stays none.
    [[nodiscard]] static std::shared_ptr<ShareItem> createImageWithText(KXTextView imagePath, KXTextView text);
};

}  // namespace moon
