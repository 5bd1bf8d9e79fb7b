/*
 * Builds share requests: Item makes a fresh ShareItem stamped with its kind, and each factory
 * method copies its arguments into the fields for that kind. Fields a method doesn't set stay
 * none, and each call returns a new item that shares nothing with earlier ones.
 */
#include "sdk/core/ShareFactory.h"

namespace moon {

namespace {

// Copies the viewed characters, so the item may outlive the caller's buffer. None stays none and
// an empty text stays empty.
KXText Owned(KXTextView text) { return text ? KXText(std::string(*text)) : KXText(); }

std::shared_ptr<ShareItem> Item(std::string_view shareType) {
    auto item = std::make_shared<ShareItem>();
    item->shareType = std::string(shareType);
    return item;
}

}  // namespace

std::shared_ptr<ShareItem> ShareFactory::createText(KXTextView text) {
    auto item = Item(ShareType::text);
    item->desc = Owned(text);
    return item;
}

std::shared_ptr<ShareItem> ShareFactory::createLink(KXTextView title, KXTextView desc, KXTextView link,
                                                    KXTextView thumbPath) {
    auto item = Item(ShareType::link);
    item->title = Owned(title);
    item->desc = Owned(desc);
    item->link = Owned(link);
    item->thumbPath = Owned(thumbPath);
    return item;
}

std::shared_ptr<ShareItem> ShareFactory::createImage(KXTextView imagePath) {
    auto item = Item(ShareType::image);
    item->imagePath = Owned(imagePath);
    return item;
}

std::shared_ptr<ShareItem> ShareFactory::createImageWithText(KXTextView imagePath, KXTextView text) {
    auto item = Item(ShareType::image_with_text);
    item->imagePath = Owned(imagePath);
    item->desc = Owned(text);
    return item;
}

}  // namespace moon
