// LangUtil: the texts and pictures of UI trees.
#include <memory>
#include <optional>

#include "common/TextEdit.h"
#include "engine/Asset.h"
#include "engine/Console.h"
#include "engine/SceneObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "i18n/LangUtil.h"
#include "i18n/detail/StreamingFiles.h"

namespace moon {

namespace {

constexpr std::string_view PICTURE_EXTENSION = ".png";

// Text components are tried in both comma forms and dropdown options only as written, so each call
// names the form it wants.
enum class Commas { AsWritten, ThenFullWidth };

// The non-empty translation of a UI text, looked up without its carriage returns (and
// then, when asked, with "," as "，"); nothing when there is none.
std::optional<std::string_view> UiTranslation(std::string_view text, Commas commas) {
    const LangUtil::Dictionary& map = LangUtil::_tranlateMap;
    // A text "甲,乙\r" is looked up as "甲,乙" first and, with ThenFullWidth, as "甲，乙" next. The view
    // returned points into the dictionary's stored text and not at this local key, so it stays
    // usable after the return.
    std::string key = ReplaceAll(text, "\r", "");
    std::optional<std::string_view> found = map.Find(key);
    if (!found && commas == Commas::ThenFullWidth) found = map.Find(ReplaceAll(key, ",", "，"));
    // An entry without a value counts as no translation, so a label is never blanked. The
    // full-width lookup does not follow in that case, because the key was found.
    if (!found || found->empty()) return std::nullopt;
    return found;
}

// The replacement picture `dir` + `name` + ".png", decoded; nothing when there is no such
// file, and a warning as well when it does not read or decode.
std::optional<Texture2D> ReplacementPicture(const std::string& dir, const std::string& name) {
    std::string path = dir + name + std::string(PICTURE_EXTENSION);
    // A picture without a replacement is the ordinary case and passes silently; only a file that
    // is there but fails to read or decode earns a warning.
    if (!detail::FileExists(path)) return std::nullopt;
    auto bytes = detail::ReadFile(path);
    if (!bytes) {
        Console::Write(ConsoleKind::Warning, "LangUtil: replacement picture not read: " + bytes.error());
        return std::nullopt;
    }
    auto texture = Texture2D::Decode(*bytes);
    if (!texture) {
        Console::Write(ConsoleKind::Warning,
                       "LangUtil: replacement picture " + path + " not decoded: " + texture.error());
        return std::nullopt;
    }
    return std::move(*texture);
}

}  // namespace

void LangUtil::HandlerText(SceneObject* tempGo) {
    if (!tempGo) return;
    for (Text* text : tempGo->GetComponentsInChildren<Text>(true)) {
        // The test spares texts without Chinese characters the key copy and the lookups. It also
        // makes a second pass over the same tree skip labels whose translation has no Chinese
        // character.
        if (!hanReg.IsMatch(text->text)) continue;
        if (auto translation = UiTranslation(text->text, Commas::ThenFullWidth)) text->text = *translation;
    }
    for (Dropdown* dropdown : tempGo->GetComponentsInChildren<Dropdown>(true)) {
        for (const auto& option : dropdown->options) {
            // Options are held by pointer and may be null. The text is changed in place, so
            // whatever else holds the same option sees the translation too.
            if (!option || !hanReg.IsMatch(option->text)) continue;
            if (auto translation = UiTranslation(option->text, Commas::AsWritten)) option->text = *translation;
        }
    }
}

void LangUtil::HandlerPic(SceneObject* tempGo, const std::string& dir) {
    if (!tempGo) return;
    for (Image* image : tempGo->GetComponentsInChildren<Image>(true)) {
        if (!image->sprite) continue;
        std::string name = image->sprite->name();
        auto picture = ReplacementPicture(dir, name);
        if (!picture) continue;
        // The size is read before the next statement moves the picture away. A picture of 64 by 32
        // gives the rectangle 0, 0, 64, 32, so the sprite covers the whole texture.
        Rect whole{0, 0, static_cast<float>(picture->width), static_cast<float>(picture->height)};
        auto texture = std::make_shared<const TextureAsset>(name, std::move(*picture));
        // A new sprite is made for this image alone. Another image showing the old sprite keeps it
        // until its own turn in the loop, where the file is read and decoded again.
        image->sprite = std::make_shared<const SpriteAsset>(name, SpriteData{name, whole, {0.5f, 0.5f}, {}}, texture);
        image->SetNativeSize();
    }
    for (RawImage* rawImage : tempGo->GetComponentsInChildren<RawImage>(true)) {
        if (!rawImage->texture) continue;
        auto picture = ReplacementPicture(dir, rawImage->texture->name);
        if (!picture) continue;
        // Decoding sees only bytes, so the old name has to be copied over here, while the old
        // texture is still held and before the new one becomes const.
        picture->name = rawImage->texture->name;
        rawImage->texture = std::make_shared<const Texture2D>(std::move(*picture));
    }
}

}  // namespace moon
